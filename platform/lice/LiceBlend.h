// Pixel blending shared by the kit's drawing files (not part of the public interface).
#pragma once

#include "Lice.h"

// alpha 0..1 as a weight 0..256.
static inline int LiceWeight(float alpha) {
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 256;
  return (int)(alpha * 256.0f + 0.5f);
}

// Combines one source pixel into one destination pixel. weight is 0..256 and already holds the
// caller's alpha and any coverage; with LICE_BLIT_USE_ALPHA the source's own alpha scales it too.
static inline void LiceBlendPixel(LICE_pixel* dest, LICE_pixel src, int weight, int mode) {
  if (mode & LICE_BLIT_USE_ALPHA) weight = (weight * (int)LICE_GETA(src) + 127) / 255;
  if (weight <= 0) return;
  const LICE_pixel d = *dest;
  const int inv = 256 - weight;
  int r, g, b, a;
  if ((mode & LICE_BLIT_MODE_MASK) == LICE_BLIT_MODE_ADD) {
    r = (int)LICE_GETR(d) + (((int)LICE_GETR(src) * weight + 128) >> 8);
    g = (int)LICE_GETG(d) + (((int)LICE_GETG(src) * weight + 128) >> 8);
    b = (int)LICE_GETB(d) + (((int)LICE_GETB(src) * weight + 128) >> 8);
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
  } else {
    if (weight >= 256 && !(mode & LICE_BLIT_USE_ALPHA)) {
      *dest = src;
      return;
    }
    const int da = (int)LICE_GETA(d);
    if ((mode & LICE_BLIT_USE_ALPHA) && da < 255) {
      // "Over" a see-through destination: weigh its colour by its own alpha, so drawing onto
      // a transparent bitmap keeps the source colour instead of darkening it.
      const int total = 255 * weight + da * inv;  // resulting alpha x 256
      if (total <= 0) return;
      r = ((int)LICE_GETR(src) * 255 * weight + (int)LICE_GETR(d) * da * inv + total / 2) / total;
      g = ((int)LICE_GETG(src) * 255 * weight + (int)LICE_GETG(d) * da * inv + total / 2) / total;
      b = ((int)LICE_GETB(src) * 255 * weight + (int)LICE_GETB(d) * da * inv + total / 2) / total;
      *dest = LICE_RGBA(r, g, b, (total + 128) >> 8);
      return;
    }
    r = ((int)LICE_GETR(src) * weight + (int)LICE_GETR(d) * inv + 128) >> 8;
    g = ((int)LICE_GETG(src) * weight + (int)LICE_GETG(d) * inv + 128) >> 8;
    b = ((int)LICE_GETB(src) * weight + (int)LICE_GETB(d) * inv + 128) >> 8;
  }
  if (mode & LICE_BLIT_USE_ALPHA)
    a = (int)LICE_GETA(d) + (((255 - (int)LICE_GETA(d)) * weight + 128) >> 8);  // "over"
  else
    a = ((int)LICE_GETA(src) * weight + (int)LICE_GETA(d) * inv + 128) >> 8;
  *dest = LICE_RGBA(r, g, b, a);
}

// Plots one pixel with a coverage 0..1 (anti-aliasing) on top of the caller's weight.
static inline void LicePlot(LICE_IBitmap* dest, int x, int y, LICE_pixel color, int weight,
                            float coverage, int mode) {
  if (x < 0 || y < 0 || x >= dest->getWidth() || y >= dest->getHeight()) return;
  int w = coverage >= 1.0f ? weight : (int)((float)weight * coverage + 0.5f);
  if (w <= 0) return;
  LiceBlendPixel(dest->getBits() + (size_t)y * dest->getRowSpan() + x, color, w, mode);
}
