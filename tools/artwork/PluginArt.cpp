// The three effects' images: backgrounds, split knobs, frame strips, buttons, masks.
#include <math.h>

#include "Art.h"

// One accent per effect, on the shared graphite body.
static const unsigned kWendrelAccent = 0x35D0A0;
static const unsigned kCaskoroAccent = 0xF0A030;
static const unsigned kLumettoAccent = 0xA27BFF;

// Works on 0xRRGGBB one channel at a time: a negative t scales toward 0, a positive t covers that
// share of the way to 255. For red 0x17 (23), t = 0.12 gives 23 + 232 * 0.12 = 50.84, so 51, and t
// = -0.12 gives 23 * 0.88 = 20.24, so 20.
static unsigned Shade(unsigned rgb, double t) {  // t < 0 darker, t > 0 lighter
  unsigned out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    double c = (rgb >> shift) & 0xFF;
    c = t < 0 ? c * (1 + t) : c + (255 - c) * t;
    // With t kept within -1..1 the rounded value stays in 0..255. Beyond that range it would spill
    // into the next channel's bits, because nothing clamps it here.
    out |= (unsigned)lround(c) << shift;
  }
  return out;
}

// --- Shared parts ---------------------------------------------------------------------------

static void Body(cairo_t* cr, int w, int h) {
  // Covers the whole canvas, so it has to run before the header and the sections.
  cairo_rectangle(cr, 0, 0, w, h);
  FillGradient(cr, 0, h, 0x2C2F34, 0x1C1E21);
  // A very fine horizontal brush texture.
  for (int y = 0; y < h; y += 2) {
    cairo_rectangle(cr, 0, y, w, 1);
    // The strength of a row comes from its y and not from a random number, so each run draws the
    // same texture. Row 0 gets 0, row 2 gets 74 % 11 = 8, row 4 gets 148 % 11 = 5; the pattern
    // repeats after 22 pixels and its alpha stays below 0.011.
    SetColor(cr, 0xFFFFFF, (y * 37 % 11) / 11.0 * 0.012);
    cairo_fill(cr);
  }
}

// The header plate that carries the name; light plates take dark text.
static void Header(cairo_t* cr, int w, double h, unsigned plate, bool light, unsigned accent,
                   double logo_x, double logo_w, const char* name, const char* kind) {
  cairo_rectangle(cr, 0, 0, w, h);
  FillGradient(cr, 0, h, Shade(plate, 0.12), Shade(plate, -0.12));
  cairo_rectangle(cr, 0, h - 1, w, 1);
  SetColor(cr, 0x000000, 0.55);
  cairo_fill(cr);
  // The accent strip lies below the plate, at y h to h + 2, so a header takes two pixels more than
  // its h. With h = 58 it ends at 60, four pixels above the panels that start at 64.
  cairo_rectangle(cr, 0, h, w, 2);
  SetColor(cr, accent, 0.9);
  cairo_fill(cr);
  const unsigned ink = light ? 0x1F2024 : 0xF2F4F6;
  Text(cr, logo_x, 6, logo_w, 34, name, 27, true, ink, 1, kCenter);
  // On a light plate the accent is darkened by 45 percent to stay readable: 0xF0A030 becomes
  // 0x84581A.
  Text(cr, logo_x, 36, logo_w, 14, kind, 9.5, true, light ? Shade(accent, -0.45) : accent, 1,
       kCenter);
}

// A null title draws the panel alone. A title takes y + 4 to y + 18, so a panel that has one must
// keep its other captions out of that band.
static void Section(cairo_t* cr, double x, double y, double w, double h, const char* title,
                    unsigned accent) {
  Panel(cr, x, y, w, h, 8, 0x30343A, 0x25282C, 0x141618);
  if (title) {
    Text(cr, x + 10, y + 4, w - 20, 14, title, 9, true, accent, 0.95, kLeft);
  }
}

// Here cx is the middle of an 80 pixel box and y is its top. Neighbouring captions may stand
// closer than 80 pixels, so their boxes overlap, and only short texts keep them apart.
static void Label(cairo_t* cr, double cx, double y, const char* text) {
  Text(cr, cx - 40, y, 80, 14, text, 10, true, 0xB8BDC4, 1, kCenter);
}

// The fixed half of a split knob: shadow, body, scale from -150 to +150 degrees.
static void KnobStatic(cairo_t* cr, double cx, double cy, double r, unsigned accent) {
  cairo_arc(cr, cx, cy + 1.5, r * 0.80, 0, 2 * M_PI);
  SetColor(cr, 0x000000, 0.45);
  cairo_fill(cr);
  for (int i = 0; i <= 10; i++) {
    // Cairo measures angles from the right-hand side and, with y growing downward, turns
    // clockwise. Taking off 90 degrees puts 0 at the top: i = 0 gives -240 degrees (lower left), i
    // = 5 gives -90 (top), i = 10 gives 60 (lower right).
    const double a = (-150 + 30 * i) * M_PI / 180 - M_PI / 2;
    // The marks start at 0.86 r, clear of the body's edge at 0.78 r. Both ends and the middle (i =
    // 0, 5, 10) are longer and take the accent colour.
    const double r0 = r * 0.86, r1 = r * (i % 5 == 0 ? 0.99 : 0.95);
    cairo_move_to(cr, cx + r0 * cos(a), cy + r0 * sin(a));
    cairo_line_to(cr, cx + r1 * cos(a), cy + r1 * sin(a));
    SetColor(cr, i % 5 == 0 ? accent : 0x9AA0A8, i % 5 == 0 ? 0.95 : 0.7);
    cairo_set_line_width(cr, r > 25 ? 1.6 : 1.2);
    cairo_stroke(cr);
  }
  // Drawn after the shadow, which is slightly larger and 1.5 pixels lower, so just a rim of the
  // shadow stays visible.
  cairo_arc(cr, cx, cy, r * 0.78, 0, 2 * M_PI);
  FillGradient(cr, cy - r, cy + r, 0x4A4F57, 0x1E2024);
  // The radius is half a pixel smaller so that the one pixel outline stays inside the body's edge.
  cairo_arc(cr, cx, cy, r * 0.78 - 0.5, 0, 2 * M_PI);
  SetColor(cr, 0x0E0F11);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// The turning half: a round cap with its pointer straight up (the knob's middle position).
// Radially even, so turning it never turns a highlight.
static void KnobRotor(cairo_t* cr, double cx, double cy, double r, unsigned accent) {
  // The cap is smaller than the fixed body (0.62 r against 0.78 r), which leaves a ring of the
  // body showing when the two halves are laid over each other.
  const double cap = r * 0.62;
  cairo_arc(cr, cx, cy, cap, 0, 2 * M_PI);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, cap);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.30, 0.32, 0.35);
  cairo_pattern_add_color_stop_rgb(g, 0.85, 0.22, 0.23, 0.26);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.13, 0.14);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // cairo_set_source holds its own reference to the pattern, so this drops just the one taken at
  // creation.
  cairo_pattern_destroy(g);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, r > 25 ? 3.2 : 2.4);
  cairo_move_to(cr, cx, cy - cap * 0.25);
  // The pointer runs past the cap, from 0.155 r to 0.74 r. Even with its round end it stops short
  // of the scale marks at 0.86 r.
  cairo_line_to(cr, cx, cy - r * 0.74);
  SetColor(cr, accent);
  cairo_stroke(cr);
  // The line cap is part of the context's state. SplitKnob draws KnobStatic next on the same
  // context, and its scale marks would come out longer and rounded without this reset.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A split knob image: the turning half on the left, the fixed half on the right.
static void SplitKnob(cairo_t* cr, int w, int h, unsigned accent, unsigned pointer) {
  // The radius comes from the height alone, so the image must be twice as wide as it is high for
  // each half to be square. At 80 x 40 the centres are x 20 and x 60 and r is 19.
  const double half = w / 2.0, r = h / 2.0 - 1;
  KnobRotor(cr, half / 2, h / 2.0, r, pointer);
  KnobStatic(cr, half + half / 2, h / 2.0, r, accent);
}

// Wave shapes over one period, t in 0..1, result -1..1.
static double WaveValue(int shape, double t) {
  // The shape numbers are shared by both wave strips, so renumbering a case changes the frames of
  // both. t is not wrapped; callers keep it within 0..1.
  switch (shape) {
    case 0: return sin(2 * M_PI * t);                                  // sine
    // The three pieces meet at 1 for t = 0.25 and at -1 for t = 0.75, and the curve is back at 0
    // for t = 1.
    case 1: return t < 0.25 ? 4 * t : (t < 0.75 ? 2 - 4 * t : 4 * t - 4);  // triangle
    case 2: return 2 * t - 1;                                          // saw
    case 3: return 1 - 2 * t;                                          // saw reversed
    case 4: return t < 0.5 ? 1 : -1;                                   // square
    // Stretched to the full range: -1 at t = 0, 0.5 and 1, with peaks of 1 at t = 0.25 and 0.75.
    case 5: return fabs(sin(2 * M_PI * t)) * 2 - 1;                    // rectified sine
    default: return t < 0.5 ? sin(2 * M_PI * t) * 2 - 1 : -1;          // half-wave sine
  }
}

// A round badge with a wave drawn in it; lit badges glow in the accent colour.
static void WaveBadge(cairo_t* cr, double x, double y, double s, int shape, unsigned accent) {
  // The 1.5 pixel margin keeps the shadow, which sits one pixel lower, inside the badge's own
  // square. In a 32 pixel frame r is 14.5 and the shadow ends at 31.5, so nothing leaks out of the
  // frame.
  const double cx = x + s / 2, cy = y + s / 2, r = s / 2 - 1.5;
  cairo_arc(cr, cx, cy + 1, r, 0, 2 * M_PI);
  SetColor(cr, 0x000000, 0.45);
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  FillGradientPreserve(cr, y, y + s, 0x16181B, 0x24272B);
  SetColor(cr, accent, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // ww is the full width of the wave but wh is half its height. The corners of that box lie about
  // 0.78 r from the centre, so the curve stays inside the circle.
  const double ww = r * 1.2, wh = r * 0.5;
  // The value is subtracted because y grows downward, so that positive values go up.
  cairo_move_to(cr, cx - ww / 2, cy - wh * WaveValue(shape, 0));
  for (int i = 1; i <= 60; i++) {
    const double t = i / 60.0;
    double v = WaveValue(shape, t);
    // Vertical edges of the saws and the square stay sharp.
    if ((shape == 2 || shape == 3) && i == 60) v = WaveValue(shape, 0.9999);
    // Sixty short segments make the curve. The square's drop happens between t = 29/60 and 30/60,
    // which is about 0.3 pixel wide in a 32 pixel badge and so looks vertical.
    cairo_line_to(cr, cx - ww / 2 + ww * t, cy - wh * v);
  }
  SetColor(cr, accent);
  cairo_set_line_width(cr, s > 36 ? 1.8 : 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// A small LED for selectors.
static void Led(cairo_t* cr, double cx, double cy, unsigned color, bool on) {
  // The glow goes down first so that the bright core covers its middle. Its radius of 6 fits
  // PingPongRow, where the LED centre is at x + 9 and the text starts at x + 17.
  if (on) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, 6);
    cairo_pattern_add_color_stop_rgba(glow, 0, ((color >> 16) & 0xFF) / 255.0,
                                      ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0, 0.6);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0, 0, 0, 0);
    cairo_arc(cr, cx, cy, 6, 0, 2 * M_PI);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  cairo_arc(cr, cx, cy, 2.5, 0, 2 * M_PI);
  SetColor(cr, on ? Shade(color, 0.3) : 0x101113);
  cairo_fill(cr);
}

// --- Wendrel --------------------------------------------------------------------------------

static const char* kFilterTypes[3] = {"LP", "HP", "BP"};
// The index is the row or frame number in both target images, and entry 0 is also the one painted
// into the background. A new order here reorders all of them together.
static const char* kLfoTargets[4] = {"No Assign", "Filter Freq", "Bandwidth", "Filter Mix"};

// An unlit segment draws its letters alone and lets the well show through. Lit and unlit place the
// text in the same box, so a lit frame laid over the idle face does not shift the letters.
static void FilterTypeSegment(cairo_t* cr, double x, double y, double w, double h, int k, bool lit) {
  if (lit) {
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2.5);
    SetColor(cr, kWendrelAccent, 0.9);
    cairo_fill(cr);
  }
  Text(cr, x, y, w, h, kFilterTypes[k], 9, true, lit ? 0x0E2A22 : 0x9AA0A8, 1, kCenter);
}

static void ComboFrame(cairo_t* cr, double x, double y, double w, double h, const char* text,
                       bool open) {
  // The half pixel inset centres the one pixel outline on whole pixels; on whole coordinates it
  // would blur across two.
  RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 2.5);
  SetColor(cr, open ? 0x2E5F52 : 0x17191C);
  cairo_fill_preserve(cr);
  SetColor(cr, open ? kWendrelAccent : 0x474C54);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The text box ends at x + w - 10, exactly where the arrow begins. At w = 72 that leaves 58
  // pixels for the text.
  Text(cr, x + 4, y, w - 14, h, text, 8.5, true, open ? 0xFFFFFF : 0xC9CDD3, 1, kLeft);
  // The down arrow.
  cairo_move_to(cr, x + w - 10, y + h / 2 - 1.5);
  cairo_line_to(cr, x + w - 4, y + h / 2 - 1.5);
  cairo_line_to(cr, x + w - 7, y + h / 2 + 2);
  cairo_close_path(cr);
  SetColor(cr, kWendrelAccent);
  cairo_fill(cr);
}

// The panels alone: what the editor's controls and captions must leave whole.
static void PaintWendrelPanels(cairo_t* cr, int w, int h) {
  Body(cr, w, h);
  Header(cr, w, 58, 0x173A33, false, kWendrelAccent, 71, 150, "Wendrel", "LFO  FILTER");
  // The knobs' value texts reach y 210 and the LFO position display (y 211..217, drawn from
  // x 204 to 370) belongs to the LFO panel: both panels reach below them, and the wave knob
  // (x 201..261) lies inside the LFO panel.
  Section(cr, 6, 64, 186, 170, "FILTER", kWendrelAccent);
  // Both panels end at y 234, where the footer text of the 248 pixel high background starts, and
  // this one leaves the same 6 pixel margin on the right as the filter panel does on the left.
  Section(cr, 195, 64, 194, 170, "LFO", kWendrelAccent);
}

// Starts from the same panels that are saved alone as Wendrel/panels.png, so the two images differ
// just by the captions, wells and idle faces added below.
static void PaintWendrelBackground(cairo_t* cr, int w, int h) {
  PaintWendrelPanels(cr, w, h);
  // Filter type selector (100,112)-(172,125), idle faces.
  Text(cr, 18, 112, 76, 13, "Type", 10, true, 0xB8BDC4, 1, kRight);
  // One pixel larger on each side than the three 24 x 13 segments, which fill (100,112) to
  // (172,125).
  Well(cr, 99, 111, 74, 15, 3);
  for (int k = 0; k < 3; k++) FilterTypeSegment(cr, 100 + 24 * k, 112, 24, 13, k, false);
  Label(cr, 52, 138, "Freq");
  Label(cr, 108, 138, "Width");
  Label(cr, 164, 138, "Mix");
  // LFO: target list at (271,113), reset at (355,87).
  Text(cr, 212, 113, 54, 12, "Target", 10, true, 0xB8BDC4, 1, kRight);
  // The same 72 x 12 size as one frame of the closed target strip, so a frame placed here covers
  // this idle face exactly.
  ComboFrame(cr, 271, 113, 72, 12, kLfoTargets[0], false);
  Text(cr, 290, 87, 60, 15, "Reset", 10, true, 0xB8BDC4, 1, kRight);
  ButtonFace(cr, 355, 87, 15, 15, 3, kFaceIdle, 0);
  Label(cr, 231, 138, "Wave");
  Label(cr, 287, 138, "Rate");
  Label(cr, 343, 138, "Depth");
  // The LFO position display: the indicator runs from x 208 to 364 at y 213..215; its caption
  // under it, inside the panel.
  Well(cr, 204, 210, 166, 8, 3);
  Text(cr, 204, 219, 166, 12, "LFO phase", 8.5, true, 0x7A7F87, 1, kCenter);
  Text(cr, 0, h - 14, w - 10, 13, "stereo biquad  ·  tempo-synced modulation", 8.5, false, 0x5E636B, 1,
       kRight);
}

static void PaintWendrelKnob(cairo_t* cr, int w, int h) {
  SplitKnob(cr, w, h, kWendrelAccent, kWendrelAccent);
}

static void PaintWendrelWave(cairo_t* cr, int w, int h) {
  // The width must be a multiple of the frame count, since the division drops any remainder: 192 /
  // 6 = 32. The badges are as high as they are wide, so the image has to be 32 high as well.
  const int frames = 6, fw = w / frames;
  // The square (shape 4) is left out, so from frame 4 on the frame number and the shape number
  // differ: frame 4 shows shape 5 and frame 5 shows shape 6.
  const int shapes[6] = {0, 1, 2, 3, 5, 6};  // Sine, Triangle, Saw, Saw Rev, Sine Half, Sine Half 2
  for (int i = 0; i < frames; i++) WaveBadge(cr, i * fw, 0, fw, shapes[i], kWendrelAccent);
  (void)h;
}

static void PaintWendrelFilterType(cairo_t* cr, int w, int h) {
  for (int k = 0; k < 3; k++) FilterTypeSegment(cr, k * w / 3.0, 0, w / 3.0, h, k, true);
}

static void PaintWendrelTargetClosed(cairo_t* cr, int w, int h) {
  for (int k = 0; k < 4; k++) ComboFrame(cr, 0, k * h / 4.0, w, h / 4.0, kLfoTargets[k], false);
}

// One picture of the whole list, not a strip of alternative frames. Its rows have the height and
// order of the closed strip's frames, 48 / 4 = 12 pixels each.
static void PaintWendrelTargetOpen(cairo_t* cr, int w, int h) {
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
  SetColor(cr, 0x15171A, 0.97);
  cairo_fill_preserve(cr);
  SetColor(cr, kWendrelAccent, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (int k = 0; k < 4; k++) {
    const double y = k * h / 4.0;
    // The first row needs no separator, as the outline already runs along its top.
    if (k > 0) {
      cairo_rectangle(cr, 3, y, w - 6, 1);
      SetColor(cr, 0xFFFFFF, 0.06);
      cairo_fill(cr);
    }
    Text(cr, 5, y, w - 8, h / 4.0, kLfoTargets[k], 8.5, true, 0xDDE1E5, 1, kLeft);
  }
}

static void PaintWendrelReset(cairo_t* cr, int w, int h) {
  ButtonFace(cr, 0, 0, w, h, 3, kFaceLit, kWendrelAccent);
}

static void PaintWendrelMask(cairo_t* cr, int w, int h) {
  // Glass over the display slot (x 204..370): a highlight on top, shade at the ends.
  cairo_rectangle(cr, 206, 0, 162, 1);
  SetColor(cr, 0xFFFFFF, 0.18);
  cairo_fill(cr);
  // The gradient spans 166 pixels, so the 0.06 and 0.94 stops shade about 10 pixels at each end
  // and leave the middle clear. Its x range repeats the well in PaintWendrelBackground, and the
  // two must move together.
  cairo_pattern_t* g = cairo_pattern_create_linear(204, 0, 370, 0);
  cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.55);
  cairo_pattern_add_color_stop_rgba(g, 0.06, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.94, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.55);
  // Starts at row 1 so that the shade does not darken the highlight in row 0.
  cairo_rectangle(cr, 204, 1, 166, h - 1);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  (void)w;
}

// --- Caskoro --------------------------------------------------------------------------------

static const char* kPingPong[5] = {"Triplet", "Dotted", "Normal", "Triplet 2", "Dotted 2"};

// The background draws the rows unlit and the radio strip draws them lit, both at 78 x 17, so the
// LED and the text fall on the same pixels in either state.
static void PingPongRow(cairo_t* cr, double x, double y, double w, double h, int k, bool lit) {
  if (lit) {
    RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 3);
    SetColor(cr, kCaskoroAccent, 0.16);
    cairo_fill(cr);
  }
  Led(cr, x + 9, y + h / 2, kCaskoroAccent, lit);
  Text(cr, x + 17, y, w - 19, h, kPingPong[k], 9.5, true, lit ? 0xFFE2B8 : 0x9AA0A8, 1, kLeft);
}

static void PaintCaskoroPanels(cairo_t* cr, int w, int h) {
  Body(cr, w, h);
  Header(cr, w, 56, 0xD8C29A, true, kCaskoroAccent, 175, 192, "Caskoro", "PING-PONG  DELAY");
  // The three panels span x 8..218, 224..374 and 380..492, which leaves 6 pixels between them and
  // 8 at both edges of the 500 pixel width.
  Section(cr, 8, 64, 210, 162, "DELAY", kCaskoroAccent);
  Section(cr, 224, 64, 150, 162, "STEREO", kCaskoroAccent);
  Section(cr, 380, 64, 112, 162, nullptr, kCaskoroAccent);  // Dry and Wet name themselves
}

static void PaintCaskoroBackground(cairo_t* cr, int w, int h) {
  PaintCaskoroPanels(cr, w, h);
  Label(cr, 85, 84, "Rate");
  Text(cr, 126, 78, 82, 14, "Ping Pong", 10, true, 0xB8BDC4, 1, kCenter);
  // The five rows fill y 94 to 179, and the well adds one pixel around them.
  Well(cr, 127, 93, 80, 87, 4);
  for (int k = 0; k < 5; k++) PingPongRow(cr, 128, 94 + 17 * k, 78, 17, k, false);
  Label(cr, 262, 92, "Width");
  Label(cr, 336, 92, "Feedback");
  // Slider grooves: tracks (400,91)-(414,187) and (444,91)-(458,187).
  const double centres[2] = {407, 451};
  const char* names[2] = {"Dry", "Wet"};
  for (int i = 0; i < 2; i++) {
    Text(cr, centres[i] - 20, 76, 40, 14, names[i], 10, true, 0xB8BDC4, 1, kCenter);
    Well(cr, centres[i] - 3, 98, 6, 84, 3);
    for (int m = 0; m <= 4; m++) {
      // The marks are 18.5 pixels apart. Rounding and adding a half puts them at 107.5, 125.5,
      // 144.5, 162.5 and 181.5: gaps of 18 and 19 in turn, but each line stays crisp.
      const double y = 106.5 + m * (180 - 106) / 4.0;
      // The marks start 7 pixels from the centre on either side, which keeps them clear of the 14
      // pixel wide slider handle.
      cairo_move_to(cr, centres[i] - 12, round(y) + 0.5);
      cairo_line_to(cr, centres[i] - 7, round(y) + 0.5);
      cairo_move_to(cr, centres[i] + 7, round(y) + 0.5);
      cairo_line_to(cr, centres[i] + 12, round(y) + 0.5);
    }
    SetColor(cr, 0x7A7F87, 0.7);
    cairo_set_line_width(cr, 1);
    // One stroke draws all ten short lines and also clears the path, so the second slider starts
    // with an empty one.
    cairo_stroke(cr);
  }
}

// Serves two sizes. The 144 x 72 image has r = 35 and gets the thicker marks and pointer used
// above r = 25; the 100 x 50 one has r = 24 and gets the thin ones.
static void PaintCaskoroKnob(cairo_t* cr, int w, int h) {
  SplitKnob(cr, w, h, kCaskoroAccent, kCaskoroAccent);
}

static void PaintCaskoroSlider(cairo_t* cr, int w, int h) {
  RaisedHandle(cr, w, h, 1.5, 3, 0x5E646D, 0x2E3237, 0x111214);
  for (int i = -2; i <= 2; i++) {
    // With the odd height of 31 the grip lines fall on whole rows 7, 11, 15, 19 and 23. An even
    // height would smear each of them over two rows.
    cairo_rectangle(cr, 3, h / 2.0 + i * 4 - 0.5, w - 6.5, 1);
    SetColor(cr, i == 0 ? kCaskoroAccent : 0x1B1D20, i == 0 ? 1.0 : 0.7);
    cairo_fill(cr);
  }
}

static void PaintCaskoroRadio(cairo_t* cr, int w, int h) {
  for (int k = 0; k < 5; k++) PingPongRow(cr, 0, h * k / 5.0, w, h / 5.0, k, true);
}

// --- Lumetto --------------------------------------------------------------------------------

static void PaintLumettoPanels(cairo_t* cr, int w, int h) {
  Body(cr, w, h);
  Header(cr, w, 56, 0xCFC6E6, true, kLumettoAccent, 61, 150, "Lumetto", "AUTO  PANNER");
  Section(cr, 8, 64, 320, 110, nullptr, kLumettoAccent);
  // This panel has no title because the caption row at y 180 takes the very place where Section
  // would write one.
  Section(cr, 8, 176, 320, 106, nullptr, kLumettoAccent);
}

static void PaintLumettoBackground(cairo_t* cr, int w, int h) {
  PaintLumettoPanels(cr, w, h);
  Label(cr, 60, 80, "Rate");
  Label(cr, 132, 80, "Wave");
  Text(cr, 178, 92, 124, 14, "Pan", 10, true, 0xB8BDC4, 1, kCenter);
  // The well is 128 x 24 and the mask image 124 x 20, so a centred mask leaves a border of two
  // pixels all round.
  Well(cr, 176, 108, 128, 24, 4);
  Text(cr, 176, 133, 20, 12, "L", 9, true, 0x7A7F87, 1, kLeft);
  Text(cr, 284, 133, 20, 12, "R", 9, true, 0x7A7F87, 1, kRight);
  // Four columns 72 pixels apart; Rate and Wave in the upper panel use the first two of them.
  Label(cr, 60, 180, "Start");
  Label(cr, 132, 180, "Width");
  Label(cr, 204, 180, "Offset");
  Label(cr, 276, 180, "Sides");
}

static void PaintLumettoKnob(cairo_t* cr, int w, int h) {
  SplitKnob(cr, w, h, kLumettoAccent, kLumettoAccent);
}

// The panning row's knobs: the same body with a lighter pointer, so the rows read apart.
static void PaintLumettoKnob3(cairo_t* cr, int w, int h) {
  SplitKnob(cr, w, h, kLumettoAccent, 0xE6E9ED);
}

static void PaintLumettoWave(cairo_t* cr, int w, int h) {
  const int frames = 7, fw = w / frames;
  // The frame number is passed on as the shape number, so frame 4 is the square here, while frame
  // 4 of the Wendrel strip is the rectified sine.
  for (int i = 0; i < frames; i++) WaveBadge(cr, i * fw, 0, fw, i, kLumettoAccent);
  (void)h;
}

static void PaintLumettoMask(cairo_t* cr, int w, int h) {
  // Glass over the pan display: a centre mark, a top highlight, soft inner shade.
  cairo_rectangle(cr, 62, 0, 1, h);
  SetColor(cr, 0xFFFFFF, 0.35);
  cairo_fill(cr);
  cairo_rectangle(cr, 0, 0, w, 1);
  SetColor(cr, 0x000000, 0.5);
  cairo_fill(cr);
  // The glass is painted over the centre mark: white fades out by mid-height, then black grows to
  // 0.2 at the bottom.
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.16);
  cairo_pattern_add_color_stop_rgba(g, 0.45, 1, 1, 1, 0.04);
  cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0);
  cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.2);
  cairo_rectangle(cr, 0, 1, w, h - 1);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Appends to the list in table order and leaves entries already there alone. The pointer is used
// unchecked, so it must not be null.
void AddPluginImages(std::vector<ArtImage>* images) {
  // Each size is passed to its painter as w and h, yet many painters also hold fixed coordinates
  // for just that size, so change the two together. Strip sizes must divide evenly into their
  // frames, such as 294 / 7 = 42, and a panels image needs the size of its background.
  const ArtImage plugins[] = {
      {"Wendrel/img/bg.png", "Wendrel 100 bg", 395, 248, PaintWendrelBackground},
      {"Wendrel/img/knob.png", "Wendrel 101 knob", 80, 40, PaintWendrelKnob},
      {"Wendrel/img/wave.png", "Wendrel 102 wave x6", 192, 32, PaintWendrelWave},
      {"Wendrel/img/flt_tp.png", "Wendrel 103 type x3", 72, 13, PaintWendrelFilterType},
      {"Wendrel/img/lfo1_tg.png", "Wendrel 104 target x4", 72, 48, PaintWendrelTargetClosed},
      {"Wendrel/img/lfo1_tg_.png", "Wendrel 105 list x4", 72, 48, PaintWendrelTargetOpen},
      {"Wendrel/img/reset.png", "Wendrel 106 reset", 15, 15, PaintWendrelReset},
      {"Wendrel/img/mask.png", "Wendrel 107 mask", 395, 6, PaintWendrelMask},
      {"Caskoro/img/bg.png", "Caskoro 100 bg", 500, 234, PaintCaskoroBackground},
      {"Caskoro/img/knob.png", "Caskoro 101 knob", 144, 72, PaintCaskoroKnob},
      {"Caskoro/img/knob2.png", "Caskoro 102 knob2", 100, 50, PaintCaskoroKnob},
      {"Caskoro/img/slider.png", "Caskoro 103 slider", 14, 31, PaintCaskoroSlider},
      {"Caskoro/img/radio.png", "Caskoro 104 radio x5", 78, 85, PaintCaskoroRadio},
      {"Lumetto/img/bg.png", "Lumetto 100 bg", 336, 288, PaintLumettoBackground},
      {"Lumetto/img/knob.png", "Lumetto 101 knob", 96, 48, PaintLumettoKnob},
      {"Lumetto/img/knob2.png", "Lumetto 102 wave x7", 294, 42, PaintLumettoWave},
      {"Lumetto/img/knob3.png", "Lumetto 103 knob3", 96, 48, PaintLumettoKnob3},
      {"Lumetto/img/mask.png", "Lumetto 104 mask", 124, 20, PaintLumettoMask},
      // The backgrounds' panels without captions, for the editor tests (not embedded).
      {"Wendrel/panels.png", "Wendrel panels", 395, 248, PaintWendrelPanels},
      {"Caskoro/panels.png", "Caskoro panels", 500, 234, PaintCaskoroPanels},
      {"Lumetto/panels.png", "Lumetto panels", 336, 288, PaintLumettoPanels},
  };
  for (const ArtImage& image : plugins) images->push_back(image);
}
