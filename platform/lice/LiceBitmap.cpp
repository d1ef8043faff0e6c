// Memory bitmaps: a plain pixel array that can be resized.
#include "Lice.h"

#include <stdlib.h>
#include <string.h>

LICE_MemBitmap::LICE_MemBitmap(int width, int height) { resize(width, height); }

LICE_MemBitmap::~LICE_MemBitmap() { free(bits_); }

bool LICE_MemBitmap::resize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_) return false;
  free(bits_);
  bits_ = nullptr;
  width_ = height_ = 0;
  if (width > 0 && height > 0) {
    bits_ = (LICE_pixel*)calloc((size_t)width * (size_t)height, sizeof(LICE_pixel));
    if (!bits_) return true;  // out of memory: an empty bitmap, drawing into it does nothing
    width_ = width;
    height_ = height;
  }
  return true;
}
