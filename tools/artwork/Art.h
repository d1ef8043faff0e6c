// Shared painting helpers of the artwork tool: colours, panels, button faces, glyphs, text.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

// One image the tool paints: where it goes, its size, and how it is painted.
struct ArtImage {
  std::string file;   // relative to the output folder
  std::string label;  // caption on the sheet
  int width, height;
  void (*paint)(cairo_t* cr, int width, int height);
};

void AddHostImages(std::vector<ArtImage>* images);
void AddPluginImages(std::vector<ArtImage>* images);

// Colours as 0xRRGGBB with a separate alpha.
void SetColor(cairo_t* cr, unsigned rgb, double alpha = 1.0);
cairo_pattern_t* VerticalGradient(double y0, double y1, unsigned top, unsigned bottom);
// Fills the current path with that gradient; the Preserve form keeps the path for a stroke.
void FillGradient(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom);
void FillGradientPreserve(cairo_t* cr, double y0, double y1, unsigned top, unsigned bottom);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A raised panel: gradient body, 1 px border, a faint highlight along the top.
void Panel(cairo_t* cr, double x, double y, double w, double h, double r, unsigned top,
           unsigned bottom, unsigned border);
// A raised handle filling a w x h image (volume grip, slider cap): drop shadow, a body `inset`
// smaller than the image with a gradient over the image's height, 1 px border.
void RaisedHandle(cairo_t* cr, int w, int h, double inset, double r, unsigned top, unsigned bottom,
                  unsigned border);
// A sunken well (display, groove).
void Well(cairo_t* cr, double x, double y, double w, double h, double r);

enum FaceState { kFaceIdle, kFacePressed, kFaceLit };
// A square-ish button face; lit uses the accent colour.
void ButtonFace(cairo_t* cr, double x, double y, double w, double h, double r, FaceState state,
                unsigned accent);
// Colour of a glyph on a face in that state.
unsigned GlyphColor(FaceState state);

enum TextAlign { kLeft, kCenter, kRight };
void Text(cairo_t* cr, double x, double y, double w, double h, const char* text, double size,
          bool bold, unsigned rgb, double alpha, TextAlign align, const char* family = "DejaVu Sans");

// Glyphs centred on (cx, cy) with a nominal size s.
void GlyphPlay(cairo_t* cr, double cx, double cy, double s);
void GlyphStop(cairo_t* cr, double cx, double cy, double s);
void GlyphPause(cairo_t* cr, double cx, double cy, double s);
void GlyphLoop(cairo_t* cr, double cx, double cy, double s);
void GlyphCross(cairo_t* cr, double cx, double cy, double s, double width);
void GlyphMagnet(cairo_t* cr, double cx, double cy, double s);

// The host's palette.
enum : unsigned {
  kInk = 0x16181B,        // deepest shadow
  kBody = 0x2B2E33,       // panels
  kBodyLight = 0x363A40,  // panel highlights
  kEdge = 0x4A4F57,       // borders
  kLabel = 0xA5A5A5,      // captions
  kDim = 0x7A7F87,        // secondary captions
  kAccent = 0x3399FF,     // the host's accent (matches the first track colour)
  kGo = 0x2FBF71,         // active: playing, loop on
  kBusy = 0xF08A24,       // export running
};
