// The window's back buffer: memory pixels with a window-layer device context over them.
#include "Lice.h"

#include <stdlib.h>

#include "WinGui.h"

LICE_SysBitmap::LICE_SysBitmap(int width, int height) { resize(width, height); }

LICE_SysBitmap::~LICE_SysBitmap() {
  if (dc_) WinGuiDeletePixelDC(dc_);
  free(bits_);
}

bool LICE_SysBitmap::resize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width == width_ && height == height_ && dc_) return false;
  free(bits_);
  bits_ = nullptr;
  width_ = height_ = 0;
  if (width > 0 && height > 0) {
    bits_ = (LICE_pixel*)calloc((size_t)width * (size_t)height, sizeof(LICE_pixel));
    if (bits_) {
      width_ = width;
      height_ = height;
    }
  }
  // The context lives as long as the bitmap and follows every new buffer.
  if (!dc_)
    dc_ = WinGuiCreatePixelDC(bits_, width_, height_, width_);
  else
    WinGuiSetPixelDCBits(dc_, bits_, width_, height_, width_);
  return true;
}
