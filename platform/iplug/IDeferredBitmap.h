// Editor images that take their pixels only when first drawn: a PNG resource whose size comes
// from its header, or a column range of another image. An editor that is never opened decodes
// nothing, so an instance costs little more than its parameters.
#pragma once

#include <stddef.h>

#include "Lice.h"

class IDeferredBitmap : public LICE_IBitmap {
 public:
  // The PNG resource `id` of this binary; null when it is missing or its header is unreadable.
  static IDeferredBitmap* FromResource(int id);
  // Columns [x, x + width) of `source`, which must outlive this image.
  IDeferredBitmap(LICE_IBitmap* source, int x, int width, int height);
  ~IDeferredBitmap() override;
  IDeferredBitmap(const IDeferredBitmap&) = delete;
  IDeferredBitmap& operator=(const IDeferredBitmap&) = delete;

  // Decodes (or copies) on the first call; the editor's thread draws, so no lock is needed.
  LICE_pixel* getBits() override;
  int getWidth() override { return mWidth; }
  int getHeight() override { return mHeight; }
  int getRowSpan() override { return mWidth; }
  bool resize(int width, int height) override;
  bool IsDecoded() const { return mPixels != nullptr; }

 private:
  IDeferredBitmap(int id, const unsigned char* png, size_t size, int width, int height);
  void Decode();

  int mId = 0;
  const unsigned char* mPng = nullptr;  // the binary's embedded bytes, never copied
  size_t mPngSize = 0;
  LICE_IBitmap* mSource = nullptr;
  int mSourceX = 0;
  int mWidth, mHeight;
  LICE_MemBitmap* mPixels = nullptr;
};
