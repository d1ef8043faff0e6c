// The host's images: track tile, timeline lane, transport, tools, meter, icon and About logo.
#include <math.h>

#include "Art.h"

// --- Track tile ----------------------------------------------------------------------------

// Button places inside the 207 x 86 tile (the tile's control layout).
static const double kTileButtonX[4] = {21, 61, 105, 145};
static const double kTileButtonY = 20;

static void TileGlyph(cairo_t* cr, int which, double x, double y, FaceState state) {
  const unsigned ink = GlyphColor(state);
  const double cx = x + 15, cy = y + 15;
  switch (which) {
    case 0:  // mute
      Text(cr, x, y, 30, 30, "M", 15, true, ink, 1, kCenter);
      break;
    case 1:  // solo
      Text(cr, x, y, 30, 30, "S", 15, true, ink, 1, kCenter);
      break;
    case 2:  // show the plug-in's editor: a small window
      SetColor(cr, ink);
      cairo_set_line_width(cr, 1.6);
      RoundedRect(cr, cx - 8, cy - 7, 16, 14, 1.5);
      cairo_stroke(cr);
      cairo_rectangle(cr, cx - 8, cy - 7, 16, 4);
      cairo_fill(cr);
      break;
    case 3:  // envelope: a breakpoint curve
      SetColor(cr, ink);
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, cx - 9, cy + 6);
      cairo_line_to(cr, cx - 4, cy - 6);
      cairo_line_to(cr, cx + 3, cy + 2);
      cairo_line_to(cr, cx + 9, cy - 3);
      cairo_stroke(cr);
      for (double px : {-4.0, 3.0}) {
        cairo_arc(cr, cx + px, px < 0 ? cy - 6 : cy + 2, 2.2, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
  }
}

static void TileCloseBox(cairo_t* cr, double x, double y, bool lit) {
  RoundedRect(cr, x + 3.5, y + 3.5, 15, 15, 3);
  SetColor(cr, lit ? 0xD9434B : 0x25282C);
  cairo_fill_preserve(cr);
  SetColor(cr, lit ? 0x7A1F25 : 0x474C54);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  SetColor(cr, lit ? 0xFFFFFF : 0x9AA0A8);
  GlyphCross(cr, x + 11, y + 11, 6, 1.6);
}

static void PaintTileBackground(cairo_t* cr, int w, int h) {
  Panel(cr, 0, 0, w, h, 6, 0x33373D, 0x26292D, 0x17191C);
  // A groove under the buttons separates them from the track's name.
  cairo_move_to(cr, 8, 58.5);
  cairo_line_to(cr, w - 8, 58.5);
  SetColor(cr, 0x000000, 0.45);
  cairo_stroke(cr);
  cairo_move_to(cr, 8, 59.5);
  cairo_line_to(cr, w - 8, 59.5);
  SetColor(cr, 0xFFFFFF, 0.05);
  cairo_stroke(cr);
  for (int i = 0; i < 4; i++) {
    ButtonFace(cr, kTileButtonX[i], kTileButtonY, 32, 32, 4, kFaceIdle, kAccent);
    TileGlyph(cr, i, kTileButtonX[i], kTileButtonY, kFaceIdle);
  }
  TileCloseBox(cr, w - 24, 3, false);
  // The socket the track's colour dot sits in.
  cairo_arc(cr, 191, 52, 8.5, 0, 2 * M_PI);
  SetColor(cr, 0x121416);
  cairo_fill(cr);
  cairo_arc(cr, 191, 52, 8.5, 0.2 * M_PI, 0.8 * M_PI);
  SetColor(cr, 0xFFFFFF, 0.08);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

static void PaintTileButton(cairo_t* cr, int which, unsigned accent) {
  ButtonFace(cr, 0, 0, 32, 32, 4, kFaceLit, accent);
  TileGlyph(cr, which, 0, 0, kFaceLit);
}
static void PaintMute(cairo_t* cr, int, int) { PaintTileButton(cr, 0, 0xE0603A); }
static void PaintSolo(cairo_t* cr, int, int) { PaintTileButton(cr, 1, 0xD8B02A); }
static void PaintEditor(cairo_t* cr, int, int) { PaintTileButton(cr, 2, kAccent); }
static void PaintEnvelope(cairo_t* cr, int, int) { PaintTileButton(cr, 3, 0x8A6CE8); }
static void PaintTileClose(cairo_t* cr, int, int) { TileCloseBox(cr, 0, 0, true); }

// --- Transport buttons ----------------------------------------------------------------------

static void PaintPlayFace(cairo_t* cr, int w, int h, FaceState state, unsigned accent) {
  ButtonFace(cr, 0, 0, w, h, 5, state, accent);
  SetColor(cr, GlyphColor(state));
  GlyphPlay(cr, w / 2.0 - 1 + (state == kFacePressed), h / 2.0 - 1 + (state == kFacePressed), 13);
}
static void PaintPlayOn(cairo_t* cr, int w, int h) { PaintPlayFace(cr, w, h, kFaceLit, kGo); }
static void PaintPlayHeld(cairo_t* cr, int w, int h) { PaintPlayFace(cr, w, h, kFacePressed, 0); }
static void PaintPlayExport(cairo_t* cr, int w, int h) { PaintPlayFace(cr, w, h, kFaceLit, kBusy); }

static void PaintStopHeld(cairo_t* cr, int w, int h) {
  ButtonFace(cr, 0, 0, w, h, 5, kFacePressed, 0);
  SetColor(cr, GlyphColor(kFacePressed));
  GlyphStop(cr, w / 2.0, h / 2.0, 12);
}

static void PaintPauseHeld(cairo_t* cr, int w, int h) {
  ButtonFace(cr, 0, 0, w, h, 5, kFacePressed, 0);
  SetColor(cr, GlyphColor(kFacePressed));
  GlyphPause(cr, w / 2.0, h / 2.0, 13);
}

static void PaintLoopFace(cairo_t* cr, int w, int h, FaceState state) {
  ButtonFace(cr, 0, 0, w, h, 5, state, kGo);
  SetColor(cr, GlyphColor(state));
  GlyphLoop(cr, w / 2.0 - 1, h / 2.0 - 1, 17);
}
static void PaintLoopOn(cairo_t* cr, int w, int h) { PaintLoopFace(cr, w, h, kFaceLit); }
static void PaintLoopHeld(cairo_t* cr, int w, int h) { PaintLoopFace(cr, w, h, kFacePressed); }

// --- Envelope tools -------------------------------------------------------------------------

enum Tool { kToolAdd, kToolMove, kToolValue, kToolSnap };

static void ToolGlyph(cairo_t* cr, Tool tool, double x, double y, double w, double h, unsigned ink) {
  const double cx = x + w / 2 - 0.5, cy = y + h / 2 - 0.5;
  SetColor(cr, ink);
  switch (tool) {
    case kToolAdd:  // plus and minus
      cairo_set_line_width(cr, 1.6);
      cairo_move_to(cr, cx - 6, cy - 2.5);
      cairo_line_to(cr, cx, cy - 2.5);
      cairo_move_to(cr, cx - 3, cy - 5.5);
      cairo_line_to(cr, cx - 3, cy + 0.5);
      cairo_move_to(cr, cx + 1, cy + 3.5);
      cairo_line_to(cr, cx + 7, cy + 3.5);
      cairo_stroke(cr);
      break;
    case kToolMove:  // arrow pointer
      cairo_move_to(cr, cx - 4, cy - 6);
      cairo_line_to(cr, cx + 5, cy + 2);
      cairo_line_to(cr, cx + 0.5, cy + 2.5);
      cairo_line_to(cr, cx + 3, cy + 7);
      cairo_line_to(cr, cx + 1, cy + 8);
      cairo_line_to(cr, cx - 1.5, cy + 3.5);
      cairo_line_to(cr, cx - 4, cy + 6);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    case kToolValue:  // a value: "#"
      Text(cr, x, y, w, h, "#", 13, true, ink, 1, kCenter);
      break;
    case kToolSnap:
      GlyphMagnet(cr, cx, cy + 1, 12);
      break;
  }
}

static void PaintToolFace(cairo_t* cr, int w, int h, Tool tool) {
  ButtonFace(cr, 0, 0, w, h, 3, kFaceLit, kAccent);
  ToolGlyph(cr, tool, 0, 0, w - 1, h - 1, 0xFFFFFF);
}
static void PaintToolAdd(cairo_t* cr, int w, int h) { PaintToolFace(cr, w, h, kToolAdd); }
static void PaintToolMove(cairo_t* cr, int w, int h) { PaintToolFace(cr, w, h, kToolMove); }
static void PaintToolValue(cairo_t* cr, int w, int h) { PaintToolFace(cr, w, h, kToolValue); }
static void PaintToolSnap(cairo_t* cr, int w, int h) { PaintToolFace(cr, w, h, kToolSnap); }

// --- Transport and volume panels ------------------------------------------------------------

static void PaintTransportPanel(cairo_t* cr, int w, int h) {
  Panel(cr, 0, 0, w, h, 7, 0x33373D, 0x25282C, 0x17191C);
  // Idle faces at the button places (panel coordinates).
  ButtonFace(cr, 5, 5, 33, 33, 5, kFaceIdle, 0);
  SetColor(cr, GlyphColor(kFaceIdle));
  GlyphStop(cr, 5 + 16.5, 5 + 16.5, 12);
  ButtonFace(cr, 38, 5, 32, 33, 5, kFaceIdle, 0);
  SetColor(cr, GlyphColor(kFaceIdle));
  GlyphPlay(cr, 38 + 15, 5 + 15.5, 13);
  ButtonFace(cr, 70, 5, 33, 33, 5, kFaceIdle, 0);
  SetColor(cr, GlyphColor(kFaceIdle));
  GlyphPause(cr, 70 + 16.5, 5 + 16.5, 13);
  ButtonFace(cr, 113, 4, 34, 34, 5, kFaceIdle, 0);
  SetColor(cr, GlyphColor(kFaceIdle));
  GlyphLoop(cr, 113 + 16, 4 + 16, 17);
  // Time: position box / duration (m:s)
  Text(cr, 160, 13, 50, 20, "Time:", 12, true, kLabel, 1, kRight);
  Well(cr, 265, 14, 45, 18, 3);
  Text(cr, 259, 13, 6, 20, "/", 12, true, kDim, 1, kCenter);
  Text(cr, 313, 13, 50, 20, "(m:s)", 10, false, kDim, 1, kLeft);
  // The tool group: a caption and four idle tools in a 2 x 2 block.
  Text(cr, 367, 2, 29, 39, "Env", 10, true, kDim, 1, kCenter);
  const struct {
    Tool tool;
    double x, y, w, h;
  } tools[4] = {{kToolMove, 396, 2, 19, 20}, {kToolAdd, 415, 2, 20, 20},
                {kToolSnap, 396, 22, 19, 19}, {kToolValue, 415, 22, 20, 19}};
  for (const auto& t : tools) {
    ButtonFace(cr, t.x, t.y, t.w, t.h, 3, kFaceIdle, 0);
    ToolGlyph(cr, t.tool, t.x, t.y, t.w - 1, t.h - 1, GlyphColor(kFaceIdle));
  }
}

static void PaintVolumePanel(cairo_t* cr, int w, int h) {
  Panel(cr, 0, 0, w, h, 6, 0x33373D, 0x25282C, 0x17191C);
  // The slider groove the knob travels along (slider area 2..108 x 2..16).
  Well(cr, 6, 7, 96, 5, 2.5);
  for (int i = 0; i <= 4; i++) {  // quarter marks
    const double x = 17.5 + i * 18.75;
    cairo_move_to(cr, round(x) + 0.5, 14);
    cairo_line_to(cr, round(x) + 0.5, 17);
    SetColor(cr, kDim, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  Text(cr, 4, 20, 52, 17, "Volume:", 11, true, kLabel, 1, kLeft);
}

static void PaintVolumeKnob(cairo_t* cr, int w, int h) {
  RaisedHandle(cr, w, h, 2, 5, 0x5A6069, 0x363A40, 0x17191C);
  // Grip lines and the accent mark in the middle.
  for (int i = -1; i <= 1; i++) {
    cairo_move_to(cr, w / 2.0 + i * 4 - 0.5, 3.5);
    cairo_line_to(cr, w / 2.0 + i * 4 - 0.5, h - 4.5);
    SetColor(cr, i == 0 ? (unsigned)kAccent : 0x1E2124u, i == 0 ? 1.0 : 0.8);
    cairo_stroke(cr);
  }
}

static void PaintMeterFrame(cairo_t* cr, int w, int h) {
  Well(cr, 0, 0, w, h, 2);
  // Scale marks between the two bars at 25 %, 50 %, 75 % and the top.
  for (int i = 1; i <= 4; i++) {
    const double y = h - 36.0 * i / 4.0;
    cairo_move_to(cr, 10, round(y) + 0.5);
    cairo_line_to(cr, 13, round(y) + 0.5);
    SetColor(cr, i == 4 ? 0xD9434Bu : (unsigned)kDim, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

static void PaintPositionBox(cairo_t* cr, int w, int h) { Well(cr, 0, 0, w, h, 3); }

// --- Timeline lane --------------------------------------------------------------------------

// The band strip's vertical profile: opaque grey, dark at the top and bottom edges. The lane
// background repeats it exactly, so erasing the playhead with the strip leaves no seam.
static void BandColumn(cairo_t* cr, double x, double w, double y, double h) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(g, 0.0, 0.09, 0.10, 0.11);
  cairo_pattern_add_color_stop_rgb(g, 0.12, 0.17, 0.18, 0.20);
  cairo_pattern_add_color_stop_rgb(g, 0.5, 0.20, 0.21, 0.23);
  cairo_pattern_add_color_stop_rgb(g, 0.88, 0.17, 0.18, 0.20);
  cairo_pattern_add_color_stop_rgb(g, 1.0, 0.09, 0.10, 0.11);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Centre line between the two channels.
  cairo_rectangle(cr, x, y + 18, w, 1);
  SetColor(cr, 0x000000, 0.18);
  cairo_fill(cr);
}

static void PaintBandStrip(cairo_t* cr, int w, int h) { BandColumn(cr, 0, w, 0, h); }

static void PaintLaneBackground(cairo_t* cr, int w, int h) {
  // Ruler (0..21), band (22..58), transport area (59..104).
  cairo_rectangle(cr, 0, 0, w, 22);
  FillGradient(cr, 0, 22, 0x2F3237, 0x292C30);
  BandColumn(cr, 0, w, 22, 37);
  cairo_rectangle(cr, 0, 59, w, h - 59);
  FillGradient(cr, 59, h, 0x2A2D31, 0x1F2125);
  cairo_rectangle(cr, 0, 0, w, 1);
  SetColor(cr, 0x17191C);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 1, w, 1);
  SetColor(cr, 0xFFFFFF, 0.05);
  cairo_fill(cr);
}

static void PaintCap(cairo_t* cr, int w, int h, bool left) {
  // Rounds the band's end: the lane background outside, the band shape inside.
  cairo_rectangle(cr, 0, 0, w, h);
  FillGradient(cr, -1, h + 1, 0x2B2E32, 0x2A2D31);
  cairo_save(cr);
  if (left)
    RoundedRect(cr, 1, 0, w + 6, h, 5);
  else
    RoundedRect(cr, -6, 0, w + 5, h, 5);
  cairo_clip(cr);
  BandColumn(cr, 0, w, -1, 37);
  cairo_restore(cr);
}
static void PaintCapLeft(cairo_t* cr, int w, int h) { PaintCap(cr, w, h, true); }
static void PaintCapRight(cairo_t* cr, int w, int h) { PaintCap(cr, w, h, false); }

// Grey (117, 117, 117) fading in from transparent on the left; the last column's alpha is given.
static void PaintPlayhead(cairo_t* cr, int w, int h, double last_alpha) {
  for (int x = 0; x < w; x++) {
    const double t = (double)(x + 1) / w;
    cairo_rectangle(cr, x, 0, 1, h);
    cairo_set_source_rgba(cr, 117 / 255.0, 117 / 255.0, 117 / 255.0, last_alpha / 255.0 * t * t);
    cairo_fill(cr);
  }
}
static void PaintPlayheadLate(cairo_t* cr, int w, int h) { PaintPlayhead(cr, w, h, 220); }
static void PaintPlayheadEarly(cairo_t* cr, int w, int h) { PaintPlayhead(cr, w, h, 175); }

// --- Envelope lane ---------------------------------------------------------------------------

static void PaintLaneClose(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2);
  SetColor(cr, 0x1E2124, 0.85);
  cairo_fill(cr);
  SetColor(cr, 0xC9CDD3);
  GlyphCross(cr, w / 2.0, h / 2.0, 4.5, 1.4);
}

// Drawn on the lane's title tab, which takes every track colour and the volume lane's grey: a
// dark badge stands out from all of them, and the light magnet on it from the badge.
static void PaintSnapIndicator(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 0, 0, w, h, 2.5);
  SetColor(cr, 0x101214);
  cairo_fill(cr);
  SetColor(cr, 0xE6E9ED);
  GlyphMagnet(cr, w / 2.0, h / 2.0 + 1, 8.5);
}

// --- Program icon and About logo -----------------------------------------------------------

// The About card's colour; the program fills the version label with it too.
static const unsigned kAboutCard = 0x282B30;

// The mark: a rising stack of level bars in the accent colour with a wave through it.
static void Mark(cairo_t* cr, double x, double y, double s) {
  const double heights[5] = {0.35, 0.6, 0.9, 0.7, 0.45};
  for (int i = 0; i < 5; i++) {
    const double bw = s * 0.13, gap = s * 0.055;
    const double bx = x + s * 0.09 + i * (bw + gap), bh = s * 0.72 * heights[i];
    RoundedRect(cr, bx, y + s * 0.82 - bh, bw, bh, bw * 0.35);
    FillGradient(cr, y + s * 0.1, y + s * 0.82, 0x7CC4FF, 0x1F6FD1);
  }
  cairo_set_line_width(cr, s * 0.045);
  cairo_move_to(cr, x + s * 0.05, y + s * 0.52);
  for (int i = 0; i <= 40; i++) {
    const double t = i / 40.0;
    cairo_line_to(cr, x + s * (0.05 + 0.9 * t), y + s * (0.52 - 0.16 * sin(t * 2 * M_PI * 1.5)));
  }
  SetColor(cr, 0xFFFFFF, 0.9);
  cairo_stroke(cr);
}

static void PaintIcon(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 1, 1, w - 2, h - 2, w * 0.2);
  FillGradientPreserve(cr, 0, h, 0x3A3F46, 0x1B1D20);
  SetColor(cr, 0x0E0F11);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  Mark(cr, w * 0.1, h * 0.08, w * 0.8);
}

static void PaintAboutLogo(cairo_t* cr, int w, int h) {
  // Drawn over the menu colour of the About page, so the card has its own dark ground. It is flat:
  // the page's version label (x up to 103 from y 82, reaching 7 pixels left of the card) is filled
  // with this same colour by the program and so reads as a tab of the card.
  Panel(cr, 0, 0, w, h, 12, kAboutCard, kAboutCard, 0x121416);
  Mark(cr, 24, 6, 72);
  Text(cr, 150, 40, 190, 56, "Sonorel", 44, true, 0xE8EBEF, 1, kLeft);
  Text(cr, 152, 94, 190, 20, "MODULAR AUDIO WORKSTATION", 10.5, true, kAccent, 1, kLeft);
  cairo_move_to(cr, 152, 124.5);
  cairo_line_to(cr, w - 24, 124.5);
  SetColor(cr, 0xFFFFFF, 0.08);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  Text(cr, 152, 130, 190, 18, "Effect chains, automation, export", 10.5, false, kDim, 1, kLeft);
  // Six track colours along the bottom edge.
  const unsigned colors[6] = {0x3399FF, 0x00EAFF, 0xFFFF99, 0xCC0099, 0xFF6F99, 0xFFCC66};
  for (int i = 0; i < 6; i++) {
    RoundedRect(cr, 24 + i * 52, h - 26, 44, 5, 2.5);
    SetColor(cr, colors[i], 0.85);
    cairo_fill(cr);
  }
}

void AddHostImages(std::vector<ArtImage>* images) {
  const ArtImage host[] = {
      {"host/1000.png", "1000 program icon", 64, 64, PaintIcon},
      {"host/1001.png", "1001 tile", 207, 86, PaintTileBackground},
      {"host/1002.png", "1002 mute", 32, 32, PaintMute},
      {"host/1003.png", "1003 solo", 32, 32, PaintSolo},
      {"host/1004.png", "1004 editor", 32, 32, PaintEditor},
      {"host/1005.png", "1005 play on", 32, 33, PaintPlayOn},
      {"host/1006.png", "1006 play held", 32, 33, PaintPlayHeld},
      {"host/1007.png", "1007 stop held", 33, 33, PaintStopHeld},
      {"host/1008.png", "1008 pause held", 33, 33, PaintPauseHeld},
      {"host/1009.png", "1009 loop on", 34, 34, PaintLoopOn},
      {"host/1010.png", "1010 loop held", 34, 34, PaintLoopHeld},
      {"host/1011.png", "1011 transport", 435, 43, PaintTransportPanel},
      {"host/1012.png", "1012 volume", 135, 39, PaintVolumePanel},
      {"host/1013.png", "1013 meter", 23, 36, PaintMeterFrame},
      {"host/1014.png", "1014 vol knob", 31, 14, PaintVolumeKnob},
      {"host/1015.png", "1015 playhead", 8, 37, PaintPlayheadLate},
      {"host/1016.png", "1016 band", 2, 37, PaintBandStrip},
      {"host/1017.png", "1017 playhead", 8, 37, PaintPlayheadEarly},
      {"host/1018.png", "1018 position", 45, 18, PaintPositionBox},
      {"host/1019.png", "1019 lane", 10, 105, PaintLaneBackground},
      {"host/1022.png", "1022 envelope", 32, 32, PaintEnvelope},
      {"host/1023.png", "1023 cap L", 5, 35, PaintCapLeft},
      {"host/1024.png", "1024 cap R", 5, 35, PaintCapRight},
      {"host/1025.png", "1025 lane close", 11, 10, PaintLaneClose},
      {"host/1026.png", "1026 snap", 10, 12, PaintSnapIndicator},
      {"host/1027.png", "1027 add tool", 20, 20, PaintToolAdd},
      {"host/1028.png", "1028 move tool", 19, 20, PaintToolMove},
      {"host/1029.png", "1029 value tool", 20, 19, PaintToolValue},
      {"host/1030.png", "1030 snap tool", 19, 19, PaintToolSnap},
      {"host/1031.png", "1031 exporting", 32, 33, PaintPlayExport},
      {"host/1032.png", "1032 close", 22, 22, PaintTileClose},
      {"host/1033.png", "1033 About logo", 358, 191, PaintAboutLogo},
  };
  for (const ArtImage& image : host) images->push_back(image);
}
