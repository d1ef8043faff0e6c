// Pixels, fills and blits: unscaled, scaled and rotated copies, always clipped to both bitmaps.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "Lice.h"
#include "LiceBlend.h"

// Draws into and copies between bitmaps one destination pixel at a time, first turning the float
// alpha into a weight of 0..256 and cutting the area down to what exists. The per-pixel loops
// index memory without further checks, so this test and the clipping must come before them. The
// scaled and rotated blits walk the destination and map each pixel centre back to a source
// position, so enlarging leaves no holes. Their bilinear path filters premultiplied channels and
// converts back before blending.
static bool HasPixels(LICE_IBitmap* bitmap) {
  return bitmap && bitmap->getBits() && bitmap->getWidth() > 0 && bitmap->getHeight() > 0;
}

LICE_pixel LICE_GetPixel(LICE_IBitmap* bitmap, int x, int y) {
  if (!HasPixels(bitmap) || x < 0 || y < 0 || x >= bitmap->getWidth() || y >= bitmap->getHeight())
    return 0;
  return bitmap->getBits()[(size_t)y * bitmap->getRowSpan() + x];
}

// The bounds test is in LicePlot, but that reads the bitmap's size without a null check, so
// HasPixels has to run first.
void LICE_PutPixel(LICE_IBitmap* bitmap, int x, int y, LICE_pixel color, float alpha, int mode) {
  if (!HasPixels(bitmap)) return;
  LicePlot(bitmap, x, y, color, LiceWeight(alpha), 1.0f, mode);
}

// Overwrites the pixels, alpha included, with no blending. Rows are addressed by the span, which
// may exceed the width.
void LICE_Clear(LICE_IBitmap* dest, LICE_pixel color) {
  if (!HasPixels(dest)) return;
  const int w = dest->getWidth(), h = dest->getHeight(), span = dest->getRowSpan();
  for (int y = 0; y < h; y++) {
    LICE_pixel* row = dest->getBits() + (size_t)y * span;
    for (int x = 0; x < w; x++) row[x] = color;
  }
}

// Cuts (x, y, w, h) down to the bitmap; false when nothing is left.
static bool ClipToBitmap(LICE_IBitmap* bitmap, int* x, int* y, int* w, int* h) {
  // 64-bit sums keep x + w from overflowing for extreme arguments. For example, x = -3 and w = 10
  // become x = 0 and w = 7. When nothing is left, the caller's values stay unchanged.
  long long x0 = *x, y0 = *y, x1 = (long long)*x + *w, y1 = (long long)*y + *h;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > bitmap->getWidth()) x1 = bitmap->getWidth();
  if (y1 > bitmap->getHeight()) y1 = bitmap->getHeight();
  if (x1 <= x0 || y1 <= y0) return false;
  *x = (int)x0, *y = (int)y0, *w = (int)(x1 - x0), *h = (int)(y1 - y0);
  return true;
}

void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha,
                   int mode) {
  if (!HasPixels(dest) || !ClipToBitmap(dest, &x, &y, &w, &h)) return;
  const int weight = LiceWeight(alpha);
  // Alpha below 1/512 rounds to weight 0, and so does NaN, so both draw nothing.
  if (weight <= 0) return;
  const int span = dest->getRowSpan();
  for (int row = y; row < y + h; row++) {
    LICE_pixel* p = dest->getBits() + (size_t)row * span + x;
    for (int i = 0; i < w; i++) LiceBlendPixel(p + i, color, weight, mode);
  }
}

void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, int src_x, int src_y,
               int src_w, int src_h, float alpha, int mode) {
  if (!HasPixels(dest) || !HasPixels(src) || src_w <= 0 || src_h <= 0) return;
  const int weight = LiceWeight(alpha);
  if (weight <= 0) return;
  // Clip the source rectangle to the source, moving the destination with it.
  long long sx0 = src_x, sy0 = src_y, sx1 = (long long)src_x + src_w, sy1 = (long long)src_y + src_h;
  // Both clips work in source coordinates, with this constant offset giving the destination. With
  // src_x = 0, dst_x = -5 and src_w = 20, dx is -5, the left edge moves to 5 and 15 columns
  // remain.
  long long dx = (long long)dst_x - src_x, dy = (long long)dst_y - src_y;  // dest = src + d
  if (sx0 < 0) sx0 = 0;
  if (sy0 < 0) sy0 = 0;
  if (sx1 > src->getWidth()) sx1 = src->getWidth();
  if (sy1 > src->getHeight()) sy1 = src->getHeight();
  // Then to the destination.
  if (sx0 + dx < 0) sx0 = -dx;
  if (sy0 + dy < 0) sy0 = -dy;
  if (sx1 + dx > dest->getWidth()) sx1 = dest->getWidth() - dx;
  if (sy1 + dy > dest->getHeight()) sy1 = dest->getHeight() - dy;
  if (sx1 <= sx0 || sy1 <= sy0) return;
  const int w = (int)(sx1 - sx0), h = (int)(sy1 - sy0);

  const LICE_pixel* src_bits = src->getBits();
  int src_span = src->getRowSpan();
  std::vector<LICE_pixel> copy;
  if (src == dest) {  // overlapping copy within one bitmap: read from a snapshot
    copy.resize((size_t)w * h);
    for (int row = 0; row < h; row++)
      memcpy(&copy[(size_t)row * w], src_bits + (size_t)(sy0 + row) * src_span + sx0,
             (size_t)w * sizeof(LICE_pixel));
    src_bits = copy.data();
    src_span = w;
    // The snapshot starts at its own (0, 0), so the old source origin moves into the offset and
    // the destination stays put. Copying from x = 10 to x = 4 has dx = -6, which becomes 4 once
    // sx0 is 0.
    dx += sx0, dy += sy0;
    sx0 = sy0 = 0;
  }
  const int dest_span = dest->getRowSpan();
  for (int row = 0; row < h; row++) {
    const LICE_pixel* s = src_bits + (size_t)(sy0 + row) * src_span + sx0;
    LICE_pixel* d = dest->getBits() + (size_t)(sy0 + row + dy) * dest_span + (sx0 + dx);
    // Only full weight with no flags at all can copy whole rows. A set LICE_BLIT_USE_ALPHA needs
    // each pixel's own alpha, so it has to go through the blend.
    if (weight >= 256 && mode == LICE_BLIT_MODE_COPY) {
      memmove(d, s, (size_t)w * sizeof(LICE_pixel));
      continue;
    }
    for (int i = 0; i < w; i++) LiceBlendPixel(d + i, s[i], weight, mode);
  }
}

void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, float alpha, int mode) {
  // The source's size is read on the next line, before the other overload can make its null check.
  if (!src) return;
  LICE_Blit(dest, src, dst_x, dst_y, 0, 0, src->getWidth(), src->getHeight(), alpha, mode);
}

// Float coordinates this far out can only draw nothing, and would overflow int conversions.
static bool InReach(float v) { return isfinite(v) && fabsf(v) < 1e7f; }

// Premultiplied channels of a pixel, for filtering without dark fringes at transparent edges.
struct Premul {
  // a is 0..1, while the colours are 0..255 already multiplied by a.
  float a, r, g, b;
};

// Does no bounds check; x and y must lie inside the bitmap.
static inline Premul Fetch(const LICE_pixel* bits, int span, int x, int y) {
  const LICE_pixel p = bits[(size_t)y * span + x];
  const float a = (float)LICE_GETA(p) * (1.0f / 255.0f);
  return {a, (float)LICE_GETR(p) * a, (float)LICE_GETG(p) * a, (float)LICE_GETB(p) * a};
}

// Divides the colour by the summed alpha, so transparent neighbours thin a pixel without darkening
// it. Equal parts of opaque red and a transparent pixel sum to a = 0.5 and r = 127.5, which gives
// red 255 with alpha 128. Zero alpha returns early to avoid the division.
static inline LICE_pixel Unpremultiply(const Premul& c) {
  if (c.a <= 0.0f) return 0;
  const float inv = 1.0f / c.a;
  int r = (int)(c.r * inv + 0.5f), g = (int)(c.g * inv + 0.5f), b = (int)(c.b * inv + 0.5f);
  int a = (int)(c.a * 255.0f + 0.5f);
  if (r > 255) r = 255;
  if (g > 255) g = 255;
  if (b > 255) b = 255;
  if (a > 255) a = 255;
  return LICE_RGBA(r, g, b, a);
}

// Bilinear sample at (u, v), texel centres on integers, inside the source box
// [x0, x1) x [y0, y1). Outside texels count as transparent when soft_edges is set, else the edge
// texel repeats.
static LICE_pixel SampleBilinear(LICE_IBitmap* src, float u, float v, int x0, int y0, int x1,
                                 int y1, bool soft_edges) {
  const float fu = floorf(u), fv = floorf(v);
  const int iu = (int)fu, iv = (int)fv;
  const float tu = u - fu, tv = v - fv;
  const LICE_pixel* bits = src->getBits();
  const int span = src->getRowSpan();
  Premul sum = {0, 0, 0, 0};
  // The order matches k below: bit 0 selects the right-hand column and bit 1 the lower row. The
  // four weights add up to 1.
  const float weights[4] = {(1 - tu) * (1 - tv), tu * (1 - tv), (1 - tu) * tv, tu * tv};
  for (int k = 0; k < 4; k++) {
    if (weights[k] <= 0.0f) continue;
    int x = iu + (k & 1), y = iv + (k >> 1);
    if (x < x0 || x >= x1 || y < y0 || y >= y1) {
      // The skipped weight isn't shared among the other texels, so alpha falls off at the border.
      // At u = -0.25 beside an opaque column, only 0.75 of the weight counts and alpha becomes
      // 191.
      if (soft_edges) continue;
      x = x < x0 ? x0 : (x >= x1 ? x1 - 1 : x);
      y = y < y0 ? y0 : (y >= y1 ? y1 - 1 : y);
    }
    const Premul c = Fetch(bits, span, x, y);
    sum.a += c.a * weights[k];
    sum.r += c.r * weights[k];
    sum.g += c.g * weights[k];
    sum.b += c.b * weights[k];
  }
  return Unpremultiply(sum);
}

void LICE_ScaledBlit(LICE_IBitmap* dest, LICE_IBitmap* src, int dst_x, int dst_y, int dst_w,
                     int dst_h, float src_x, float src_y, float src_w, float src_h, float alpha,
                     int mode) {
  // Writing the negated comparisons this way also rejects NaN sizes. A bitmap can't be scaled onto
  // itself, because later samples would read pixels already drawn.
  if (!HasPixels(dest) || !HasPixels(src) || dst_w <= 0 || dst_h <= 0 || !(src_w > 0) ||
      !(src_h > 0) || src == dest || !InReach(src_x) || !InReach(src_y) || !InReach(src_w) ||
      !InReach(src_h))
    return;
  const int weight = LiceWeight(alpha);
  if (weight <= 0) return;
  int cx = dst_x, cy = dst_y, cw = dst_w, ch = dst_h;
  if (!ClipToBitmap(dest, &cx, &cy, &cw, &ch)) return;
  // The source box, clipped to the source bitmap.
  int bx0 = (int)floorf(src_x), by0 = (int)floorf(src_y);
  // Rounds outward so that partly covered texels belong to the box: src_x = 1.5 with src_w = 2
  // gives columns 1 to 3.
  int bx1 = (int)ceilf(src_x + src_w), by1 = (int)ceilf(src_y + src_h);
  if (bx0 < 0) bx0 = 0;
  if (by0 < 0) by0 = 0;
  if (bx1 > src->getWidth()) bx1 = src->getWidth();
  if (by1 > src->getHeight()) by1 = src->getHeight();
  if (bx1 <= bx0 || by1 <= by0) return;
  const bool bilinear = (mode & LICE_BLIT_FILTER_BILINEAR) != 0;
  const float sx = src_w / (float)dst_w, sy = src_h / (float)dst_h;
  const int span = dest->getRowSpan();
  for (int y = cy; y < cy + ch; y++) {
    // Measured from dst_y, not the clipped cy, so clipping hides part of the image without
    // shifting or rescaling it.
    const float v = src_y + ((float)(y - dst_y) + 0.5f) * sy;
    LICE_pixel* row = dest->getBits() + (size_t)y * span;
    for (int x = cx; x < cx + cw; x++) {
      const float u = src_x + ((float)(x - dst_x) + 0.5f) * sx;
      LICE_pixel p;
      if (bilinear) {
        // SampleBilinear puts texel centres on integers, hence the half-pixel shift. Stretching 4
        // columns to 8 gives u = 0.25 for the first pixel, sampled at -0.25, where the repeated
        // edge texel supplies the missing neighbour.
        p = SampleBilinear(src, u - 0.5f, v - 0.5f, bx0, by0, bx1, by1, false);
      } else {
        const int iu = (int)floorf(u), iv = (int)floorf(v);
        // Unlike the bilinear branch, which repeats the edge texel, nearest sampling leaves the
        // destination untouched wherever the sample misses the clipped box.
        if (iu < bx0 || iu >= bx1 || iv < by0 || iv >= by1) continue;
        p = src->getBits()[(size_t)iv * src->getRowSpan() + iu];
      }
      LiceBlendPixel(row + x, p, weight, mode);
    }
  }
}

void LICE_RotatedBlit(LICE_IBitmap* dest, LICE_IBitmap* src, float center_x, float center_y,
                      float angle, float alpha, int mode, float shift_x, float shift_y) {
  if (!HasPixels(dest) || !HasPixels(src) || src == dest || !isfinite(angle) ||
      !InReach(center_x) || !InReach(center_y) || !InReach(shift_x) || !InReach(shift_y))
    return;
  const int weight = LiceWeight(alpha);
  if (weight <= 0) return;
  const int sw = src->getWidth(), sh = src->getHeight();
  const float c = cosf(angle), s = sinf(angle);
  // Exact quarter turns keep whole pixels (no blur from rounding errors of cos and sin).
  const float ca = fabsf(c) < 1e-6f ? 0.0f : (fabsf(c) > 1.0f - 1e-6f ? (c > 0 ? 1.0f : -1.0f) : c);
  const float sa = fabsf(s) < 1e-6f ? 0.0f : (fabsf(s) > 1.0f - 1e-6f ? (s > 0 ? 1.0f : -1.0f) : s);
  // Bounding box of the turned image, one pixel wider for the soft edge.
  const float half_w = 0.5f * (fabsf(ca) * (float)sw + fabsf(sa) * (float)sh) + 1.0f;
  // A 10 x 4 image at a quarter turn has ca = 0 and sa = 1 or -1, so half_w is 3 and half_h is 6,
  // each including the extra pixel.
  const float half_h = 0.5f * (fabsf(sa) * (float)sw + fabsf(ca) * (float)sh) + 1.0f;
  int x0 = (int)floorf(center_x - half_w), y0 = (int)floorf(center_y - half_h);
  int bw = (int)ceilf(center_x + half_w) - x0, bh = (int)ceilf(center_y + half_h) - y0;
  if (!ClipToBitmap(dest, &x0, &y0, &bw, &bh)) return;
  // Added back after the turn, these move the origin from the image's centre to its corner. For a
  // width of 10, the centre samples at u = 4.5, midway between texels 4 and 5.
  const float half_sw = 0.5f * (float)sw, half_sh = 0.5f * (float)sh;
  const int span = dest->getRowSpan();
  for (int y = y0; y < y0 + bh; y++) {
    LICE_pixel* row = dest->getBits() + (size_t)y * span;
    const float dy = (float)y + 0.5f - center_y;
    for (int x = x0; x < x0 + bw; x++) {
      const float dx = (float)x + 0.5f - center_x;
      // Inverse of a clockwise turn on a y-down screen.
      const float u = ca * dx + sa * dy + half_sw + shift_x - 0.5f;
      const float v = -sa * dx + ca * dy + half_sh + shift_y - 0.5f;
      // Between -1 and 0, and in the last step before sw or sh, a sample still touches an edge
      // texel and forms the soft border. Beyond that, all four neighbours lie outside.
      if (u <= -1.0f || v <= -1.0f || u >= (float)sw || v >= (float)sh) continue;
      const LICE_pixel p = SampleBilinear(src, u, v, 0, 0, sw, sh, true);
      if (!LICE_GETA(p)) continue;
      // The filtered pixel carries its own coverage in its alpha, so it always blends by it.
      LiceBlendPixel(row + x, p, weight, mode | LICE_BLIT_USE_ALPHA);
    }
  }
}
