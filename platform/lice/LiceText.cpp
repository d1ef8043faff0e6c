// Text through pango and cairo: laid out once, rendered as coverage, blended in the text colour.
#include <cairo.h>
#include <pango/pangocairo.h>
#include <string.h>
#include <strings.h>

#include "Lice.h"
#include "LiceBlend.h"

// Fontconfig keeps its font cache for the life of the process; under the leak checker that
// cache would fail every program that draws text. Weak, so a program can give its own list.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

const char* LICE_MapFontFace(const char* face) {
  if (!face || !*face) return "Liberation Sans";
  // Metric-compatible free faces, so texts keep the widths the layouts were made for.
  if (!strcasecmp(face, "Arial") || !strcasecmp(face, "Helvetica")) return "Liberation Sans";
  if (!strcasecmp(face, "Verdana") || !strcasecmp(face, "Tahoma")) return "DejaVu Sans";
  if (!strcasecmp(face, "Courier New")) return "Liberation Mono";
  if (!strcasecmp(face, "Times New Roman")) return "Liberation Serif";
  return face;
}

static PangoLayout* MakeLayout(cairo_t* cr, const char* text, const LICE_TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, LICE_MapFontFace(style.face));
  pango_font_description_set_absolute_size(font, (style.size > 0 ? style.size : 1) * PANGO_SCALE);
  pango_font_description_set_weight(font, (PangoWeight)(style.weight > 0 ? style.weight : 400));
  pango_font_description_set_style(font, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // Texts arrive as bytes; anything that is not UTF-8 is shown with replacement marks.
  if (g_utf8_validate(text, -1, nullptr)) {
    pango_layout_set_text(layout, text, -1);
  } else {
    gchar* fixed = g_utf8_make_valid(text, -1);
    pango_layout_set_text(layout, fixed, -1);
    g_free(fixed);
  }
  return layout;
}

static void SetGrayAntialias(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void LICE_MeasureText(const char* text, const LICE_TextStyle& style, int* width, int* height) {
  int w = 0, h = 0;
  if (text) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SetGrayAntialias(cr);
    PangoLayout* layout = MakeLayout(cr, text, style);
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  if (width) *width = w;
  if (height) *height = h;
}

void LICE_DrawText(LICE_IBitmap* dest, int x, int y, int w, int h, const char* text,
                   const LICE_TextStyle& style, float alpha) {
  if (!dest || !dest->getBits() || !text || !*text || w <= 0 || h <= 0) return;
  const int kFar = 1 << 28;  // beyond this the box cannot meet a bitmap; keeps sums in int
  if (x <= -kFar || x >= kFar || y <= -kFar || y >= kFar || w >= kFar || h >= kFar) return;
  const int weight = LiceWeight(alpha * (float)LICE_GETA(style.color) / 255.0f);
  if (weight <= 0) return;
  // Only the part of the box inside the bitmap is rendered.
  int cx0 = x < 0 ? 0 : x, cy0 = y < 0 ? 0 : y;
  int cx1 = x + w > dest->getWidth() ? dest->getWidth() : x + w;
  int cy1 = y + h > dest->getHeight() ? dest->getHeight() : y + h;
  if (cx1 <= cx0 || cy1 <= cy0) return;
  const int cw = cx1 - cx0, ch = cy1 - cy0;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, cw, ch);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_t* cr = cairo_create(surface);
  SetGrayAntialias(cr);
  PangoLayout* layout = MakeLayout(cr, text, style);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  int tx = x, ty = y;
  if (style.align & LICE_TEXT_CENTER)
    tx = x + (w - tw) / 2;
  else if (style.align & LICE_TEXT_RIGHT)
    tx = x + w - tw;
  if (style.align & LICE_TEXT_VCENTER)
    ty = y + (h - th) / 2;
  else if (style.align & LICE_TEXT_BOTTOM)
    ty = y + h - th;
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_move_to(cr, tx - cx0, ty - cy0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const unsigned char* coverage = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const LICE_pixel opaque = style.color | 0xFF000000u;
  const int mode = LICE_BLIT_MODE_COPY;
  for (int row = 0; row < ch; row++) {
    LICE_pixel* d = dest->getBits() + (size_t)(cy0 + row) * dest->getRowSpan() + cx0;
    for (int i = 0; i < cw; i++) {
      const int c = coverage[row * stride + i];
      if (c) LiceBlendPixel(d + i, opaque, (weight * c + 127) / 255, mode);
    }
  }
  cairo_surface_destroy(surface);
}
