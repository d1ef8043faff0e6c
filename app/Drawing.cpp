// Drawing support: the back buffer's life, the image cache, the blit routines, track colours.
#include "Drawing.h"

#include <stdlib.h>

#include "App.h"

// The host's resource table (app_resources): named here so the linker always takes it in from
// its static library (the kit itself refers to it only weakly).
extern "C" const int lice_embedded_resource_count;
__attribute__((used)) static const int* const kHostResources = &lice_embedded_resource_count;

ImageCache* Images = nullptr;

void BackBufferCreate() { BackBuffer = new LICE_SysBitmap(); }

void BackBufferDelete() {
  delete BackBuffer;
  BackBuffer = nullptr;
}

void InitImageCache() {
  Images = new ImageCache();
  Images->entries = new ImageCacheEntry[ImageCache::kEntries]();
  Images->count = 0;
  atexit(DestroyImageCache);
}

void DestroyImageCache() {
  if (!Images) return;
  for (int32_t i = 0; i < Images->count; i++) delete Images->entries[i].bitmap;
  delete[] Images->entries;
  delete Images;
  Images = nullptr;
}

LICE_IBitmap* ImageCache::Get(int32_t id) {
  for (int32_t i = 0; i < count; i++)
    if (entries[i].id == id) return entries[i].bitmap;
  // The program asks for 31 ids; a full table loads nothing more, as an uncached bitmap would
  // have no owner.
  if (count >= kEntries) return nullptr;
  LICE_IBitmap* bitmap = LICE_LoadPNGFromResource(nullptr, id, nullptr);
  entries[count].id = id;
  entries[count].bitmap = bitmap;
  count++;
  return bitmap;
}

PaintArea CurrentPaintArea = {0, {}};

bool PaintTouches(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (CurrentPaintArea.count <= 0) return true;
  for (int32_t i = 0; i < CurrentPaintArea.count; i++) {
    const RECT& r = CurrentPaintArea.rects[i];
    if (left < r.right && r.left < right && top < r.bottom && r.top < bottom) return true;
  }
  return false;
}

bool PaintCovers(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > WindowWidth) right = WindowWidth;
  if (bottom > WindowHeight) bottom = WindowHeight;
  if (right <= left || bottom <= top) return CurrentPaintArea.count > 0;
  for (int32_t i = 0; i < CurrentPaintArea.count; i++) {
    const RECT& r = CurrentPaintArea.rects[i];
    if (r.left <= left && r.top <= top && right <= r.right && bottom <= r.bottom) return true;
  }
  return false;
}

void BlitPart(LICE_IBitmap* image, int32_t x, int32_t y, int32_t width, int32_t height, float alpha) {
  if (!image || width <= 0 || height <= 0) return;
  // One blit over the bounding box of the painted parts: a pixel is blended once, as whole.
  int64_t left = x, top = y, right = (int64_t)x + width, bottom = (int64_t)y + height;
  if (CurrentPaintArea.count > 0) {
    int64_t l = right, t = bottom, r = left, b = top;
    for (int32_t i = 0; i < CurrentPaintArea.count; i++) {
      const RECT& c = CurrentPaintArea.rects[i];
      const int64_t pl = left > c.left ? left : c.left, pt = top > c.top ? top : c.top;
      const int64_t pr = right < c.right ? right : c.right, pb = bottom < c.bottom ? bottom : c.bottom;
      if (pr <= pl || pb <= pt) continue;
      l = pl < l ? pl : l, t = pt < t ? pt : t, r = pr > r ? pr : r, b = pb > b ? pb : b;
    }
    if (r <= l || b <= t) return;
    left = l, top = t, right = r, bottom = b;
  }
  LICE_Blit(BackBuffer, image, (int)left, (int)top, (int)(left - x), (int)(top - y), (int)(right - left),
            (int)(bottom - top), alpha, LICE_BLIT_USE_ALPHA);
}

void BlitToRect(LICE_IBitmap* image, Rect& rect, float alpha) {
  if (!image) return;
  const int32_t w = rect.Width(), h = rect.Height();
  BlitPart(image, rect.effLeft, rect.effTop, w, h, alpha);
}

void BlitTiled(LICE_IBitmap* image, Rect& rect, float alpha) {
  if (!image || image->getWidth() < 1) return;
  const int32_t w = image->getWidth(), width = rect.Width(), h = rect.Height();
  for (int32_t x = 0; x < width; x += w) BlitPart(image, rect.effLeft + x, rect.effTop, w, h, alpha);
}

uint32_t TrackColor(int32_t index) {
  static const uint32_t kColors[6] = {0xFF3399FF, 0xFF00EAFF, 0xFFFFFF99,
                                      0xFFCC0099, 0xFFFF6F99, 0xFFFFCC66};
  const int32_t slot = index % 6;  // signed: every negative index gives a negative remainder
  return slot < 0 ? 0xFF9B9B9Bu : kColors[slot];
}
