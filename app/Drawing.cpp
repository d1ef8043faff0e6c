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

void BlitToRect(LICE_IBitmap* image, Rect& rect, float alpha) {
  if (!image) return;
  const int32_t w = rect.Width(), h = rect.Height();
  LICE_Blit(BackBuffer, image, rect.effLeft, rect.effTop, 0, 0, w, h, alpha, LICE_BLIT_USE_ALPHA);
}

void BlitTiled(LICE_IBitmap* image, Rect& rect, float alpha) {
  if (!image || image->getWidth() < 1) return;
  const int32_t w = image->getWidth(), width = rect.Width(), h = rect.Height();
  for (int32_t x = 0; x < width; x += w)
    LICE_Blit(BackBuffer, image, rect.effLeft + x, rect.effTop, 0, 0, w, h, alpha,
              LICE_BLIT_USE_ALPHA);
}

uint32_t TrackColor(int32_t index) {
  static const uint32_t kColors[6] = {0xFF3399FF, 0xFF00EAFF, 0xFFFFFF99,
                                      0xFFCC0099, 0xFFFF6F99, 0xFFFFCC66};
  const int32_t slot = index % 6;  // signed: every negative index gives a negative remainder
  return slot < 0 ? 0xFF9B9B9Bu : kColors[slot];
}
