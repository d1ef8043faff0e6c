// Editor images decoded on first use.
#include "IDeferredBitmap.h"

#include <stdio.h>
#include <string.h>

namespace {

unsigned ReadBigEndian(const unsigned char* p) {
  // Each byte is widened to unsigned before its shift, because a first byte of 0x80 or more
  // shifted by 24 would overflow int.
  return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | (unsigned)p[3];
}

// Width and height from the PNG signature and the IHDR chunk that must follow it.
bool PngSize(const unsigned char* data, size_t size, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes cover the signature (8), the chunk's length and type (4 + 4), and the width and
  // height (4 + 4), so the reads at 16 and 20 stay in bounds.
  if (!data || size < 24 || memcmp(data, kSignature, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0) return false;
  unsigned w = ReadBigEndian(data + 16), h = ReadBigEndian(data + 20);
  // Checked while still unsigned, so the casts to int below cannot turn negative.
  if (w == 0 || h == 0 || w > 32768 || h > 32768) return false;
  *width = (int)w;
  *height = (int)h;
  return true;
}

}  // namespace

IDeferredBitmap* IDeferredBitmap::FromResource(int id) {
  const LICE_Resource* resource = LICE_FindResource(id);
  int width = 0, height = 0;
  if (!resource || !PngSize(resource->data, resource->size, &width, &height)) return nullptr;
  return new IDeferredBitmap(id, resource->data, resource->size, width, height);
}

IDeferredBitmap::IDeferredBitmap(int id, const unsigned char* png, size_t size, int width, int height)
    : mId(id), mPng(png), mPngSize(size), mWidth(width), mHeight(height) {}

// mPng stays null here, which is what sends Decode() to the copy from mSource. A negative size
// becomes 0.
IDeferredBitmap::IDeferredBitmap(LICE_IBitmap* source, int x, int width, int height)
    : mSource(source), mSourceX(x), mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0) {}

IDeferredBitmap::~IDeferredBitmap() { delete mPixels; }

void IDeferredBitmap::Decode() {
  // Set before the outcome is known, so a failed decode is not tried again at the next drawing.
  mPixels = new LICE_MemBitmap();
  if (mPng) {
    // Callers may already have laid out by the header's size, so an image that decodes to any
    // other size counts as failed.
    if (LICE_LoadPNGFromMemory(mPng, mPngSize, mPixels) && mPixels->getWidth() == mWidth &&
        mPixels->getHeight() == mHeight)
      return;
    fprintf(stderr, "editor: image %d cannot be decoded; drawn empty\n", mId);
    mPixels->resize(0, 0);
    mPixels->resize(mWidth, mHeight);  // cleared
    return;
  }
  mPixels->resize(mWidth, mHeight);
  LICE_Clear(mPixels, 0);
  if (mSource) LICE_Blit(mPixels, mSource, 0, 0, mSourceX, 0, mWidth, mHeight, 1.0f, LICE_BLIT_MODE_COPY);
}

LICE_pixel* IDeferredBitmap::getBits() {
  if (!mPixels) Decode();
  return mPixels->getBits();
}

bool IDeferredBitmap::resize(int width, int height) {
  // Without this there would be no bitmap to resize.
  if (!mPixels) Decode();
  if (!mPixels->resize(width, height)) return false;
  mWidth = mPixels->getWidth();
  mHeight = mPixels->getHeight();
  return true;
}
