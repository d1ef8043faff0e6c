// Drawing support shared by the host's controls: Rect, the image cache, blits into the back buffer.
#pragma once

#include <stdint.h>

#include "Lice.h"

// Integer rectangle of every control: the rectangle as set (RECT layout, handed to the window
// system as one) and the effective copy that queries read, made valid on first use. Edges are
// inclusive in hit tests; width and height are plain differences.
struct Rect {
  int32_t left, top, right, bottom;
  int32_t effLeft, effTop, effRight, effBottom;
  bool valid;

  void MakeValid() {
    if (valid) return;
    effLeft = left, effTop = top, effRight = right, effBottom = bottom;
    valid = true;
  }
  int32_t Width() { return MakeValid(), effRight - effLeft; }
  int32_t Height() { return MakeValid(), effBottom - effTop; }
  float CenterX() { return MakeValid(), (float)(effLeft + effRight) * 0.5f; }
  bool Contains(int32_t x, int32_t y) {
    MakeValid();
    return effLeft <= x && x <= effRight && effTop <= y && y <= effBottom;
  }
};

// Every PNG resource of the program, loaded once on first use and kept until exit.
struct ImageCacheEntry {
  int32_t id;
  LICE_IBitmap* bitmap;  // null when loading failed (not tried again)
};

struct ImageCache {
  static const int32_t kEntries = 33;
  ImageCacheEntry* entries;
  int32_t count;

  // The bitmap of the resource id, loading it on the first request; null when it cannot load.
  LICE_IBitmap* Get(int32_t id);
};

extern ImageCache* Images;

// Global life, in the program's init order: back buffer, image cache, then the application.
void InitImageCache();     // registers DestroyImageCache at exit
void DestroyImageCache();  // deletes every loaded bitmap

// Blits into the back buffer (alpha 0..1, mixed by the image's own alpha channel).
// BlitToRect: the image's top-left part of the rectangle's size at the rectangle's corner.
void BlitToRect(LICE_IBitmap* image, Rect& rect, float alpha);
// BlitTiled: the image repeated left to right; the last copy may reach past the right edge.
void BlitTiled(LICE_IBitmap* image, Rect& rect, float alpha);

// The colour that identifies a track slot (0xAARRGGBB); grey for a negative slot.
uint32_t TrackColor(int32_t index);
