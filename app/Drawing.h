// Drawing support shared by the host's controls: Rect, the image cache, blits into the back buffer.
#pragma once

#include <stdint.h>

#include "Lice.h"
#include "WinGui.h"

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

// The part of the back buffer the current paint brings to the screen: up to kMaxPaintRects
// rectangles (right and bottom exclusive). Drawing wholly outside them would never be seen, so the
// controls skip it and the blits below are cut to them. With no rectangles (outside a paint) all
// drawing is done, and none of it counts as shown.
struct PaintArea {
  static const int32_t kMaxPaintRects = 8;
  int32_t count;
  RECT rects[kMaxPaintRects];
};
extern PaintArea CurrentPaintArea;

// Whether the area left..right-1 by top..bottom-1 meets the current paint area.
bool PaintTouches(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Whether a paint is running and one of its rectangles holds the area's part inside the window.
bool PaintCovers(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Blits into the back buffer (alpha 0..1, mixed by the image's own alpha channel).
// BlitPart: the image's top-left width x height at (x, y), cut to the paint area.
void BlitPart(LICE_IBitmap* image, int32_t x, int32_t y, int32_t width, int32_t height, float alpha);
// BlitToRect: the image's top-left part of the rectangle's size at the rectangle's corner.
void BlitToRect(LICE_IBitmap* image, Rect& rect, float alpha);
// BlitTiled: the image repeated left to right; the last copy may reach past the right edge.
void BlitTiled(LICE_IBitmap* image, Rect& rect, float alpha);

// The colour that identifies a track slot (0xAARRGGBB); grey for a negative slot.
uint32_t TrackColor(int32_t index);
