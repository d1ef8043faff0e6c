// Blits and fills on memory bitmaps: clipping against both bitmaps, blend arithmetic, rotation.
#include <gtest/gtest.h>
#include <math.h>

#include "Lice.h"

namespace {

// A bitmap whose every pixel is distinct, so a wrong offset shows.
void FillPattern(LICE_IBitmap* b, uint32_t seed) {
  for (int y = 0; y < b->getHeight(); y++)
    for (int x = 0; x < b->getWidth(); x++)
      b->getBits()[y * b->getRowSpan() + x] = 0xFF000000u | (seed + (uint32_t)(y * 256 + x));
}

struct BlitCase {
  const char* what;
  int dst_x, dst_y, src_x, src_y, src_w, src_h;
};

TEST(LiceBlit, CopyIsClippedToBothBitmapsAtEveryEdge) {
  const BlitCase cases[] = {
      {"inside", 3, 2, 1, 1, 4, 3},
      {"past left and top of dest", -3, -2, 0, 0, 6, 5},
      {"past right and bottom of dest", 8, 6, 0, 0, 6, 5},
      {"source rect starts before source", 2, 2, -2, -3, 6, 6},
      {"source rect ends after source", 1, 1, 4, 3, 10, 10},
      {"everything at once", -1, 7, -2, -1, 20, 20},
      {"entirely off dest", 10, 0, 0, 0, 6, 5},
      {"entirely off source", 0, 0, 6, 0, 3, 3},
      {"empty size", 1, 1, 0, 0, 0, 3},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.what);
    LICE_MemBitmap src(6, 5), dest(10, 8);
    FillPattern(&src, 0x100000);
    LICE_Clear(&dest, 0xFF0000AA);
    LICE_Blit(&dest, &src, c.dst_x, c.dst_y, c.src_x, c.src_y, c.src_w, c.src_h, 1.0f,
              LICE_BLIT_MODE_COPY);
    // Reference: each destination pixel takes the source pixel it maps to, when that lies in
    // the source rectangle and in the source bitmap; all others stay untouched.
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 10; x++) {
        const int sx = x - c.dst_x + c.src_x, sy = y - c.dst_y + c.src_y;
        const bool in_rect = sx >= c.src_x && sx < c.src_x + c.src_w && sy >= c.src_y &&
                             sy < c.src_y + c.src_h;
        const bool in_src = sx >= 0 && sx < 6 && sy >= 0 && sy < 5;
        const LICE_pixel want = in_rect && in_src ? LICE_GetPixel(&src, sx, sy) : 0xFF0000AA;
        ASSERT_EQ(want, LICE_GetPixel(&dest, x, y)) << "at " << x << "," << y;
      }
  }
}

TEST(LiceBlit, OverlappingBlitWithinOneBitmapReadsTheOriginal) {
  LICE_MemBitmap b(8, 1), original(8, 1);
  FillPattern(&b, 0);
  FillPattern(&original, 0);
  LICE_Blit(&b, &b, 2, 0, 0, 0, 6, 1, 1.0f, LICE_BLIT_MODE_COPY);
  for (int x = 2; x < 8; x++) EXPECT_EQ(LICE_GetPixel(&original, x - 2, 0), LICE_GetPixel(&b, x, 0));
}

struct BlendCase {
  const char* what;
  LICE_pixel dest, src;
  float alpha;
  int mode;
  LICE_pixel want;
};

TEST(LiceBlit, BlendArithmetic) {
  const BlendCase cases[] = {
      {"copy replaces, alpha channel too", 0xFF102030, 0x80A0B0C0, 1.0f, LICE_BLIT_MODE_COPY,
       0x80A0B0C0},
      {"weighted half", 0xFF000000, 0xFFFFFFFF, 0.5f, LICE_BLIT_MODE_COPY, 0xFF808080},
      {"weighted quarter", 0xFF000000, 0xFFFFFFFF, 0.25f, LICE_BLIT_MODE_COPY, 0xFF404040},
      {"alpha zero leaves dest", 0xFF123456, 0xFFFFFFFF, 0.0f, LICE_BLIT_MODE_COPY, 0xFF123456},
      {"source alpha 0 with use-alpha", 0xFF123456, 0x00FFFFFF, 1.0f, LICE_BLIT_USE_ALPHA,
       0xFF123456},
      {"source alpha 255 with use-alpha", 0xFF123456, 0xFFABCDEF, 1.0f, LICE_BLIT_USE_ALPHA,
       0xFFABCDEF},
      {"source alpha 128 with use-alpha", 0xFF000000, 0x80FFFFFF, 1.0f, LICE_BLIT_USE_ALPHA,
       0xFF808080},
      {"source alpha and weight multiply", 0xFF000000, 0x80FFFFFF, 0.5f, LICE_BLIT_USE_ALPHA,
       0xFF404040},
      {"use-alpha over transparent dest builds alpha", 0x00000000, 0x80FF0000, 1.0f,
       LICE_BLIT_USE_ALPHA, 0x80FF0000},
      // Ideal: alpha 192, red 170.2, blue 84.8; the weight rounds 128/255 up to 129/256.
      {"use-alpha over half-transparent dest", 0x800000FF, 0x80FF0000, 1.0f, LICE_BLIT_USE_ALPHA,
       0xC0AB0054},
      {"add saturates", 0xFF80F010, 0xFF80F010, 1.0f, LICE_BLIT_MODE_ADD, 0xFFFFFF20},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.what);
    LICE_MemBitmap src(1, 1), dest(1, 1);
    LICE_Clear(&src, c.src);
    LICE_Clear(&dest, c.dest);
    LICE_Blit(&dest, &src, 0, 0, c.alpha, c.mode);
    EXPECT_EQ(c.want, LICE_GetPixel(&dest, 0, 0)) << std::hex << LICE_GetPixel(&dest, 0, 0);
    // Fills blend the same way.
    LICE_Clear(&dest, c.dest);
    LICE_FillRect(&dest, 0, 0, 1, 1, c.src, c.alpha, c.mode);
    EXPECT_EQ(c.want, LICE_GetPixel(&dest, 0, 0)) << std::hex << LICE_GetPixel(&dest, 0, 0);
  }
}

TEST(LiceBlit, MissingOrEmptyBitmapsDrawNothing) {
  LICE_MemBitmap dest(4, 4), empty;
  LICE_Clear(&dest, 0xFF010203);
  LICE_Blit(&dest, nullptr, 0, 0, 1.0f, 0);
  LICE_Blit(&dest, &empty, 0, 0, 1.0f, 0);
  LICE_RotatedBlit(&dest, nullptr, 2, 2, 1.0f, 1.0f, 0);
  LICE_ScaledBlit(&dest, &empty, 0, 0, 4, 4, 0, 0, 1, 1, 1.0f, 0);
  LICE_Blit(nullptr, &dest, 0, 0, 1.0f, 0);
  LICE_FillRect(&empty, 0, 0, 5, 5, 0xFFFFFFFF, 1.0f, 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(0xFF010203u, dest.getBits()[i]);
}

TEST(LiceBlit, ScaledBlitDoublesPixelsAndClips) {
  LICE_MemBitmap src(2, 2), dest(5, 5);
  const LICE_pixel colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int i = 0; i < 4; i++) src.getBits()[i] = colors[i];
  LICE_Clear(&dest, 0);
  LICE_ScaledBlit(&dest, &src, 1, 1, 4, 4, 0, 0, 2, 2, 1.0f, LICE_BLIT_MODE_COPY);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) {
      const LICE_pixel want = x < 1 || y < 1 ? 0 : colors[((y - 1) / 2) * 2 + (x - 1) / 2];
      EXPECT_EQ(want, LICE_GetPixel(&dest, x, y)) << x << "," << y;
    }
}

// Where the marker ends up after a turn: the brightest pixel, and how much alpha arrived.
struct MarkerResult {
  int x, y;
  double total_alpha;
};

MarkerResult TurnMarker(float degrees, float shift_x, float shift_y) {
  LICE_MemBitmap src(16, 16), dest(40, 40);
  LICE_Clear(&src, 0);
  LICE_PutPixel(&src, 8, 2, 0xFFFF0000, 1.0f, LICE_BLIT_MODE_COPY);  // above the centre (8, 8)
  LICE_Clear(&dest, 0);
  LICE_RotatedBlit(&dest, &src, 20.0f, 20.0f, degrees * (float)M_PI / 180.0f, 1.0f,
                   LICE_BLIT_MODE_COPY, shift_x, shift_y);
  MarkerResult r = {-1, -1, 0.0};
  unsigned best = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      const LICE_pixel p = LICE_GetPixel(&dest, x, y);
      r.total_alpha += LICE_GETA(p) / 255.0;
      if (LICE_GETA(p) > best) best = LICE_GETA(p), r.x = x, r.y = y;
      if (LICE_GETA(p)) {
        EXPECT_EQ(0xFFu, LICE_GETR(p)) << "colour must not bleed at " << x << "," << y;
      }
    }
  return r;
}

TEST(LiceBlit, RotatedBlitMovesAMarkerPixel) {
  // The marker's centre is (0.5, -5.5) from the image centre; a clockwise turn on screen.
  // At -150 degrees it lands at (-3.18, 4.51) from (20, 20): pixel (16, 24).
  const struct {
    float degrees, shift_x, shift_y;
    int x, y;
    bool exact;
  } cases[] = {
      {0, 0, 0, 20, 14, true},     // unturned: a plain copy
      {90, 0, 0, 25, 20, true},    // top goes to the right
      {-90, 0, 0, 14, 19, true},   // and to the left
      {180, 0, 0, 19, 25, true},
      {-150, 0, 0, 16, 24, false},
      {0, -1, 0, 21, 14, true},    // the knob's source shift of one pixel
      {0, 0, -1, 20, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    const MarkerResult r = TurnMarker(c.degrees, c.shift_x, c.shift_y);
    EXPECT_EQ(c.x, r.x);
    EXPECT_EQ(c.y, r.y);
    // Quarter turns move one whole pixel; other angles filter it, losing or making up no alpha.
    EXPECT_NEAR(1.0, r.total_alpha, c.exact ? 1e-6 : 0.25);
  }
}

TEST(LiceBlit, RotatedBlitClipsAtTheBitmapEdges) {
  LICE_MemBitmap src(16, 16), dest(30, 30);
  LICE_Clear(&src, 0xFF00FF00);
  LICE_Clear(&dest, 0);
  // Centred on each corner, and far outside: no out-of-bounds access (the sanitizers watch).
  const float centres[][2] = {{0, 0}, {30, 0}, {0, 30}, {30, 30}, {-100, 5}, {5, 1e7f}};
  for (const auto& c : centres) LICE_RotatedBlit(&dest, &src, c[0], c[1], 0.7f, 1.0f, 0);
  EXPECT_EQ(0xFF00FF00u, LICE_GetPixel(&dest, 0, 0));
  EXPECT_EQ(0xFF00FF00u, LICE_GetPixel(&dest, 29, 29));
  EXPECT_EQ(0xFF00FF00u, LICE_GetPixel(&dest, 29, 0));
  EXPECT_EQ(0u, LICE_GetPixel(&dest, 15, 15));
}

}  // namespace
