// Shared painting helpers of the artwork tool.
#include <math.h>
#include <pango/pangocairo.h>

#include "Art.h"

// Draws the shared pieces of the artwork on a cairo context: gradients, panels, button faces, text
// and glyphs. Colours arrive as 0xRRGGBB and are split into channels of 0..1, so 0xFF8000 becomes
// about (1, 0.5, 0). Framed shapes lay a path with RoundedRect, fill it with the preserving
// gradient and stroke the path that is left. Source colour and line width stay set afterwards, so
// a caller sets its colour between a face and a glyph.
void SetColor(cairo_t* cr, unsigned rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                        (rgb & 0xFF) / 255.0, alpha);
}

// The caller owns the returned pattern and must destroy it. y0 and y1 are user-space coordinates.
cairo_pattern_t* VerticalGradient(double y0, double y1, unsigned top, unsigned bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(p, 0, ((top >> 16) & 0xFF) / 255.0, ((top >> 8) & 0xFF) / 255.0,
                                   (top & 0xFF) / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, ((bottom >> 16) & 0xFF) / 255.0,
                                   ((bottom >> 8) & 0xFF) / 255.0, (bottom & 0xFF) / 255.0);
  return p;
}

static void FillWithGradient(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom,
                             bool preserve) {
  cairo_pattern_t* g = VerticalGradient(y0, y1, top, bottom);
  cairo_set_source(cr, g);
  if (preserve)
    cairo_fill_preserve(cr);
  else
    cairo_fill(cr);
  // The context took its own reference in cairo_set_source, so this drops only the local one.
  cairo_pattern_destroy(g);
}

void FillGradient(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom) {
  FillWithGradient(cr, y0, y1, top, bottom, false);
}

void FillGradientPreserve(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom) {
  FillWithGradient(cr, y0, y1, top, bottom, true);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Arcs larger than half a side would overlap: w = 10, h = 4, r = 5 ends with r = 2.
  if (r > w / 2) r = w / 2;
  if (r > h / 2) r = h / 2;
  // Without a new sub-path the first arc would be joined by a line to the current point. The
  // existing path is kept, so several rectangles can be filled together.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void Panel(cairo_t* cr, double x, double y, double w, double h, double r, unsigned top,
           unsigned bottom, unsigned border) {
  // The half-pixel inset centres the 1-wide border on pixel middles: at y = 0 it covers row 0
  // exactly instead of blurring over two rows.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  FillGradientPreserve(cr, y, y + h, top, bottom);
  SetColor(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Light falls from above: a faint line just inside the top edge.
  cairo_move_to(cr, x + r + 1, y + 1.5);
  cairo_line_to(cr, x + w - r - 1, y + 1.5);
  SetColor(cr, 0xFFFFFF, 0.07);
  cairo_stroke(cr);
}

void RaisedHandle(cairo_t* cr, int w, int h, double inset, double r, unsigned top, unsigned bottom,
                  unsigned border) {
  // The shadow goes first, and the face then covers all but its right and lower rim. With w = 31
  // and inset 2 the face ends at 29.5 and the shadow at 30.
  RoundedRect(cr, 1, 1.5, w - inset, h - inset, r);
  SetColor(cr, 0x000000, 0.4);
  cairo_fill(cr);
  RoundedRect(cr, 0.5, 0.5, w - inset, h - inset, r);
  FillGradientPreserve(cr, 0, h, top, bottom);
  SetColor(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void Well(cairo_t* cr, double x, double y, double w, double h, double r) {
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  FillGradientPreserve(cr, y, y + h, 0x111315, 0x1E2124);
  SetColor(cr, 0x000000, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The lower edge catches a little light.
  cairo_move_to(cr, x + r, y + h + 0.5);
  cairo_line_to(cr, x + w - r, y + h + 0.5);
  SetColor(cr, 0xFFFFFF, 0.06);
  cairo_stroke(cr);
}

static unsigned Mix(unsigned a, unsigned b, double t) {
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // Doubles let cb - ca go negative, where unsigned values would wrap. t must stay within 0..1,
    // or a channel could spill into its neighbour. From 0x40 to 0xFF at 0.18: 64 + 191 * 0.18 =
    // 98.38, stored as 98.
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= (unsigned)lround(ca + (cb - ca) * t) << shift;
  }
  return out;
}

void ButtonFace(cairo_t* cr, double x, double y, double w, double h, double r, FaceState state,
                unsigned accent) {
  // A soft drop shadow under raised faces.
  if (state != kFacePressed) {
    // Ends at x + w - 0.5 and y + h, while the face's border ends one pixel short of the box, so a
    // rim of shadow stays visible.
    RoundedRect(cr, x + 1, y + 1.5, w - 1.5, h - 1.5, r);
    SetColor(cr, 0x000000, 0.35);
    cairo_fill(cr);
  }
  unsigned top = 0x474C54, bottom = 0x2C3035, border = 0x1A1C1F;
  if (state == kFacePressed) top = 0x1F2226, bottom = 0x2A2D32, border = 0x111214;
  // accent matters only here; the other states ignore it, so callers may pass 0 for them.
  if (state == kFaceLit) top = Mix(accent, 0xFFFFFF, 0.18), bottom = Mix(accent, 0x000000, 0.35),
                         border = Mix(accent, 0x000000, 0.6);
  RoundedRect(cr, x + 0.5, y + 0.5, w - 2, h - 2, r);
  FillGradientPreserve(cr, y, y + h, top, bottom);
  SetColor(cr, border);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (state != kFacePressed) {
    // One pixel inside the border, with the radius reduced by one to stay parallel; the test keeps
    // the subtraction from making it zero or negative.
    RoundedRect(cr, x + 1.5, y + 1.5, w - 4, h - 4, r > 1 ? r - 1 : r);
    SetColor(cr, 0xFFFFFF, state == kFaceLit ? 0.25 : 0.10);
    cairo_stroke(cr);
  } else {
    cairo_move_to(cr, x + r, y + 1.5);
    cairo_line_to(cr, x + w - r - 1, y + 1.5);
    SetColor(cr, 0x000000, 0.5);
    cairo_stroke(cr);
  }
}

unsigned GlyphColor(FaceState state) {
  if (state == kFaceLit) return 0xFFFFFF;
  if (state == kFacePressed) return 0x8C9199;
  return 0xC9CDD3;
}

void Text(cairo_t* cr, double x, double y, double w, double h, const char* text, double size,
          bool bold, unsigned rgb, double alpha, TextAlign align, const char* family) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  // Absolute sizes are in Pango units, so size counts device units, not points: 15 becomes 15 *
  // 1024.
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text, -1);
  int tw, th;
  pango_layout_get_pixel_size(layout, &tw, &th);
  double tx = x;
  // The layout has no width limit, so long text is not wrapped: with w = 30 and tw = 40, centring
  // starts 5 left of x.
  if (align == kCenter) tx = x + (w - tw) / 2.0;
  if (align == kRight) tx = x + w - tw;
  const double ty = y + (h - th) / 2.0;
  cairo_move_to(cr, round(tx), round(ty));
  SetColor(cr, rgb, alpha);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void GlyphPlay(cairo_t* cr, double cx, double cy, double s) {
  cairo_move_to(cr, cx - s * 0.35, cy - s * 0.5);
  cairo_line_to(cr, cx + s * 0.55, cy);
  cairo_line_to(cr, cx - s * 0.35, cy + s * 0.5);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void GlyphStop(cairo_t* cr, double cx, double cy, double s) {
  RoundedRect(cr, cx - s * 0.42, cy - s * 0.42, s * 0.84, s * 0.84, 1.5);
  cairo_fill(cr);
}

void GlyphPause(cairo_t* cr, double cx, double cy, double s) {
  RoundedRect(cr, cx - s * 0.42, cy - s * 0.45, s * 0.3, s * 0.9, 1);
  RoundedRect(cr, cx + s * 0.12, cy - s * 0.45, s * 0.3, s * 0.9, 1);
  cairo_fill(cr);
}

void GlyphLoop(cairo_t* cr, double cx, double cy, double s) {
  const double r = s * 0.4;
  cairo_set_line_width(cr, 2.0);
  cairo_arc(cr, cx, cy, r, M_PI * 0.15, M_PI * 1.05);
  // Stroking also clears the path; otherwise the next arc would be joined to this one by a line.
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, r, M_PI * 1.15, M_PI * 2.05);
  cairo_stroke(cr);
  // Arrow heads at the ends of both arcs.
  for (int k = 0; k < 2; k++) {
    const double a = M_PI * (1.05 + k);
    const double ex = cx + r * cos(a), ey = cy + r * sin(a);
    const double tx = -sin(a), ty = cos(a);  // direction of travel
    const double nx = cos(a), ny = sin(a);
    cairo_move_to(cr, ex + tx * s * 0.22, ey + ty * s * 0.22);
    cairo_line_to(cr, ex + nx * s * 0.16, ey + ny * s * 0.16);
    cairo_line_to(cr, ex - nx * s * 0.16, ey - ny * s * 0.16);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

void GlyphCross(cairo_t* cr, double cx, double cy, double s, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - s / 2, cy - s / 2);
  cairo_line_to(cr, cx + s / 2, cy + s / 2);
  cairo_move_to(cr, cx + s / 2, cy - s / 2);
  cairo_line_to(cr, cx - s / 2, cy + s / 2);
  cairo_stroke(cr);
  // Back to cairo's default, not to the cap that was set before the call.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void GlyphMagnet(cairo_t* cr, double cx, double cy, double s) {
  const double r = s * 0.32, w = s * 0.22;
  cairo_set_line_width(cr, w);
  cairo_move_to(cr, cx - r, cy - s * 0.42);
  cairo_line_to(cr, cx - r, cy);
  // Angles grow clockwise on screen, so running down from pi to 0 passes pi / 2 and bends the U
  // below the centre; cairo_arc would bend over the top.
  cairo_arc_negative(cr, cx, cy, r, M_PI, 0);
  cairo_line_to(cr, cx + r, cy - s * 0.42);
  cairo_stroke(cr);
  // Pole tips in a contrasting tone, so the shape reads as a magnet.
  cairo_save(cr);
  SetColor(cr, 0xE8503A, 0.95);
  cairo_rectangle(cr, cx - r - w / 2, cy - s * 0.45, w, s * 0.14);
  cairo_rectangle(cr, cx + r - w / 2, cy - s * 0.45, w, s * 0.14);
  cairo_fill(cr);
  // Gives the caller its source colour back; the line width, set before the save, stays changed.
  cairo_restore(cr);
}
