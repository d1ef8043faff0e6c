// The raster kit: 32-bit ARGB bitmaps and the drawing operations the host and the plug-ins use.
// Names follow the rule for platform/ at the top of Vst2.h. Nothing here runs on the audio thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Pixels are 0xAARRGGBB, not premultiplied (the same order as the PNG loader writes).
typedef uint32_t LICE_pixel;

#define LICE_RGBA(r, g, b, a) \
  ((LICE_pixel)((((uint32_t)(a) & 0xFF) << 24) | (((uint32_t)(r) & 0xFF) << 16) | \
                (((uint32_t)(g) & 0xFF) << 8) | ((uint32_t)(b) & 0xFF)))
#define LICE_GETA(p) (((p) >> 24) & 0xFF)
#define LICE_GETR(p) (((p) >> 16) & 0xFF)
#define LICE_GETG(p) (((p) >> 8) & 0xFF)
#define LICE_GETB(p) ((p) & 0xFF)

// Blend modes. The low byte picks how colours combine; the flags add to it.
enum {
  LICE_BLIT_MODE_COPY = 0,        // destination = mix(destination, source, alpha)
  LICE_BLIT_MODE_ADD = 1,         // destination += source * alpha, saturated
  LICE_BLIT_MODE_MASK = 0xFF,
  LICE_BLIT_USE_ALPHA = 0x100,    // weight each source pixel by its own alpha channel too
  LICE_BLIT_FILTER_BILINEAR = 0x200,  // scaled and rotated blits: bilinear instead of nearest
};

// Same handle types as the window layer, so the back buffer's context can go to its text calls.
typedef struct HDC__* HDC;
typedef struct HINSTANCE__* HINSTANCE;

struct LICE_Rect {
  int x, y, w, h;
};

class LICE_IBitmap {
 public:
  virtual ~LICE_IBitmap() {}
  virtual LICE_pixel* getBits() = 0;
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
  virtual int getRowSpan() = 0;  // pixels per row
  // Returns true when the size changed; the contents are then undefined (cleared to 0).
  virtual bool resize(int width, int height) = 0;
  virtual HDC getDC() { return nullptr; }
};

// A bitmap in plain memory.
class LICE_MemBitmap : public LICE_IBitmap {
 public:
  LICE_MemBitmap(int width = 0, int height = 0);
  ~LICE_MemBitmap() override;
  LICE_pixel* getBits() override { return bits_; }
  int getWidth() override { return width_; }
  int getHeight() override { return height_; }
  int getRowSpan() override { return width_; }
  bool resize(int width, int height) override;

 private:
  LICE_MemBitmap(const LICE_MemBitmap&) = delete;
  LICE_MemBitmap& operator=(const LICE_MemBitmap&) = delete;
  LICE_pixel* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The window's back buffer: a memory bitmap with a device context of the window layer over its
// pixels, so text can be drawn into it and it can be copied to a window. Only the host uses it
// (its code lives in its own file, so the plug-ins never pull in the window layer).
class LICE_SysBitmap : public LICE_IBitmap {
 public:
  LICE_SysBitmap(int width = 0, int height = 0);
  ~LICE_SysBitmap() override;
  LICE_pixel* getBits() override { return bits_; }
  int getWidth() override { return width_; }
  int getHeight() override { return height_; }
  int getRowSpan() override { return width_; }
  bool resize(int width, int height) override;
  HDC getDC() override { return dc_; }

 private:
  LICE_SysBitmap(const LICE_SysBitmap&) = delete;
  LICE_SysBitmap& operator=(const LICE_SysBitmap&) = delete;
  LICE_pixel* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  HDC dc_ = nullptr;
};

// --- Pixels, fills and blits (LiceBlit.cpp) -------------------------------------------------
// Every operation clips to the destination (and, for blits, to the source) and accepts a null
// bitmap, which draws nothing. alpha is 0..1.

LICE_pixel LICE_GetPixel(LICE_IBitmap* bitmap, int x, int y);  // 0 outside the bitmap
void LICE_PutPixel(LICE_IBitmap* bitmap, int x, int y, LICE_pixel color, float alpha, int mode);
void LICE_Clear(LICE_IBitmap* dest, LICE_pixel color);
void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha,
                   int mode);
// Copies the source rectangle (src_x, src_y, src_w, src_h) unscaled to (dst_x, dst_y).
void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, int src_x, int src_y,
               int src_w, int src_h, float alpha, int mode);
// The whole source bitmap to (dst_x, dst_y).
void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, float alpha, int mode);
// Stretches the source rectangle over the destination rectangle (nearest or bilinear).
void LICE_ScaledBlit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, int dst_w,
                     int dst_h, float src_x, float src_y, float src_w, float src_h, float alpha,
                     int mode);
// Draws the whole source centred on (center_x, center_y), turned clockwise by angle (radians),
// with bilinear filtering and soft edges. The source is sampled shift_x, shift_y pixels away from
// the exact position, which lets a knob nudge its image by a fraction of a pixel.
void LICE_RotatedBlit(LICE_IBitmap* dest, LICE_IBitmap* src, float center_x, float center_y,
                      float angle, float alpha, int mode, float shift_x = 0.0f,
                      float shift_y = 0.0f);

// --- Lines and shapes (LiceShapes.cpp) ------------------------------------------------------
// Horizontal and vertical lines set whole pixels, end points included; other lines are drawn
// with anti-aliasing when aa is true.
void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel color, float alpha,
               int mode, bool aa);
void LICE_FLine(LICE_IBitmap* dest, float x1, float y1, float x2, float y2, LICE_pixel color,
                float alpha, int mode, bool aa);
// A line drawn as pixels_on pixels, then a gap of pixels_off, from the first end point.
void LICE_DashedLine(LICE_IBitmap* dest, float x1, float y1, float x2, float y2, int pixels_on,
                     int pixels_off, LICE_pixel color, float alpha, int mode, bool aa);
// A trapezoid between two horizontal edges: top from (x1a .. x1b, y1), bottom from
// (x2a .. x2b, y2), every end included.
void LICE_FillTrapezoid(LICE_IBitmap* dest, int x1a, int x1b, int y1, int x2a, int x2b, int y2,
                        LICE_pixel color, float alpha, int mode);
void LICE_FillCircle(LICE_IBitmap* dest, float center_x, float center_y, float radius,
                     LICE_pixel color, float alpha, int mode, bool aa);
void LICE_Circle(LICE_IBitmap* dest, float center_x, float center_y, float radius,
                 LICE_pixel color, float alpha, int mode, bool aa);
// Rounded rectangles covering x .. x + w - 1, y .. y + h - 1.
void LICE_FillRoundRect(LICE_IBitmap* dest, int x, int y, int w, int h, int corner_radius,
                        LICE_pixel color, float alpha, int mode, bool aa);
void LICE_RoundRect(LICE_IBitmap* dest, int x, int y, int w, int h, int corner_radius,
                    LICE_pixel color, float alpha, int mode, bool aa);
// The outline of x .. x + w - 1, y .. y + h - 1.
void LICE_DrawRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha,
                   int mode);

// --- PNG (LicePng.cpp) ----------------------------------------------------------------------
// Decodes into bitmap (resized to fit) or, when bitmap is null, into a new LICE_MemBitmap the
// caller owns. Returns null when the bytes are not a PNG this decoder reads.
LICE_IBitmap* LICE_LoadPNGFromMemory(const void* data, size_t size, LICE_IBitmap* bitmap = nullptr);
LICE_IBitmap* LICE_LoadPNG(const char* path, LICE_IBitmap* bitmap = nullptr);
// The PNG resource with this id of the binary the caller is linked into (each binary carries its
// own table, made by sonorel_embed_pngs); module is accepted for the callers' sake and not needed.
LICE_IBitmap* LICE_LoadPNGFromResource(HINSTANCE module, int resource_id,
                                       LICE_IBitmap* bitmap = nullptr);
bool LICE_WritePNG(const char* path, LICE_IBitmap* bitmap);

// --- Embedded resources (LiceResources.cpp) -------------------------------------------------
struct LICE_Resource {
  int id;
  const char* name;  // the file name it was made from, e.g. "img/bg.png"
  const unsigned char* data;
  size_t size;
};
// The resource with this id in this binary's table, or null.
const LICE_Resource* LICE_FindResource(int resource_id);
// Every resource of this binary's table (count in *count); null and 0 when it has none.
const LICE_Resource* LICE_ListResources(int* count);

// --- Text (LiceText.cpp) --------------------------------------------------------------------
enum {
  LICE_TEXT_LEFT = 0,
  LICE_TEXT_CENTER = 1,
  LICE_TEXT_RIGHT = 2,
  LICE_TEXT_TOP = 0,
  LICE_TEXT_VCENTER = 4,
  LICE_TEXT_BOTTOM = 8,
};

struct LICE_TextStyle {
  const char* face = "Arial";  // "Arial" and "Verdana" map to metric-compatible free faces
  int size = 12;               // pixel height of the font
  int weight = 400;            // 400 normal, 700 bold
  bool italic = false;
  LICE_pixel color = 0xFF000000;
  int align = LICE_TEXT_LEFT | LICE_TEXT_TOP;
};

// Draws one line of text inside (x, y, w, h), clipped to it and to the bitmap.
void LICE_DrawText(LICE_IBitmap* dest, int x, int y, int w, int h, const char* text,
                   const LICE_TextStyle& style, float alpha = 1.0f);
// Width and height in pixels that LICE_DrawText needs for the text.
void LICE_MeasureText(const char* text, const LICE_TextStyle& style, int* width, int* height);
// The installed family that draws a face name.
const char* LICE_MapFontFace(const char* face);
