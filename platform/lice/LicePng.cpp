// PNG decoding and encoding with libpng's simplified interface.
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include "Lice.h"

// libpng's BGRA byte order is 0xAARRGGBB in a little-endian 32-bit word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel byte order assumes little endian");

// Second half of both loaders: takes an image whose header libpng has already read, decodes it as
// BGRA into the caller's bitmap or a new one, and ends libpng's read state on each path. A new
// bitmap belongs to the caller. On failure the result is null, though a bitmap passed in may
// already have been resized.
static LICE_IBitmap* Finish(png_image* image, LICE_IBitmap* bitmap) {
  image->format = PNG_FORMAT_BGRA;
  // A width or height above INT_MAX turns negative here and is caught by the check below.
  const int w = (int)image->width, h = (int)image->height;
  // Refuse absurd sizes before allocating (a header can claim anything).
  if (w <= 0 || h <= 0 || (long long)w * h > (1LL << 26)) {
    png_image_free(image);
    return nullptr;
  }
  LICE_IBitmap* target = bitmap ? bitmap : new LICE_MemBitmap();
  // Success is judged by the bitmap's actual size, since resize can return false merely because
  // nothing changed.
  target->resize(w, h);
  if (!target->getBits() || target->getWidth() != w || target->getHeight() != h ||
      !png_image_finish_read(image, nullptr, target->getBits(),
                             target->getRowSpan() * (png_int_32)sizeof(LICE_pixel), nullptr)) {
    png_image_free(image);
    if (!bitmap) delete target;
    return nullptr;
  }
  return target;
}

LICE_IBitmap* LICE_LoadPNGFromMemory(const void* data, size_t size, LICE_IBitmap* bitmap) {
  if (!data || size < 8) return nullptr;
  png_image image;
  // libpng needs the struct zeroed and its version set before any begin call.
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  // A failed begin call releases libpng's state itself, so Finish is not needed.
  if (!png_image_begin_read_from_memory(&image, data, size)) return nullptr;
  return Finish(&image, bitmap);
}

LICE_IBitmap* LICE_LoadPNG(const char* path, LICE_IBitmap* bitmap) {
  if (!path) return nullptr;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return nullptr;
  return Finish(&image, bitmap);
}

LICE_IBitmap* LICE_LoadPNGFromResource(HINSTANCE, int resource_id, LICE_IBitmap* bitmap) {
  const LICE_Resource* resource = LICE_FindResource(resource_id);
  if (!resource) return nullptr;
  return LICE_LoadPNGFromMemory(resource->data, resource->size, bitmap);
}

bool LICE_WritePNG(const char* path, LICE_IBitmap* bitmap) {
  if (!path || !bitmap || !bitmap->getBits() || bitmap->getWidth() <= 0 ||
      bitmap->getHeight() <= 0)
    return false;
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)bitmap->getWidth();
  image.height = (png_uint_32)bitmap->getHeight();
  image.format = PNG_FORMAT_BGRA;
  // The stride counts bytes, so a row span of 100 pixels gives 400.
  return png_image_write_to_file(&image, path, 0, bitmap->getBits(),
                                 bitmap->getRowSpan() * (png_int_32)sizeof(LICE_pixel),
                                 nullptr) != 0;
}
