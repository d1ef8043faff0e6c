// The host's drawing support: Rect queries, the image cache, the blits into the back buffer.
#include <gtest/gtest.h>

#include "App.h"
#include "Drawing.h"

namespace {

Rect Make(int32_t l, int32_t t, int32_t r, int32_t b) { return Rect{l, t, r, b, 0, 0, 0, 0, false}; }

TEST(Rect, ContainsIncludesAllFourEdges) {
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{26, 43, true},  {59, 76, true},  {59, 43, true},  {26, 76, true}, {40, 60, true},
               {60, 76, false}, {25, 43, false}, {26, 42, false}, {59, 77, false}};
  for (const auto& c : cases) {
    Rect r = Make(26, 43, 59, 76);
    EXPECT_EQ(c.inside, r.Contains(c.x, c.y)) << c.x << "," << c.y;
  }
  Rect r = Make(26, 43, 59, 76);
  EXPECT_EQ(33, r.Width());  // 34 columns, 33 wide
  EXPECT_EQ(33, r.Height());
  EXPECT_FLOAT_EQ(42.5f, r.CenterX());
}

TEST(Rect, QueriesReadTheEffectiveCopyOnceValid) {
  Rect r = Make(10, 20, 50, 80);
  r.effLeft = 999;  // stale, and not yet valid: the set fields win
  EXPECT_EQ(40, r.Width());
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(10, r.effLeft);
  // A moved rectangle: the effective fields are what the queries see.
  r.effLeft = 0, r.effRight = 5;
  EXPECT_EQ(5, r.Width());
  EXPECT_FALSE(r.Contains(50, 30));
}

TEST(TrackColor, SixColoursByModuloAndGreyForNegative) {
  const struct {
    int32_t slot;
    uint32_t color;
  } cases[] = {{0, 0xFF3399FF}, {1, 0xFF00EAFF}, {2, 0xFFFFFF99}, {3, 0xFFCC0099},
               {4, 0xFFFF6F99}, {5, 0xFFFFCC66}, {6, 0xFF3399FF}, {98, 0xFFFFFF99},
               {-1, 0xFF9B9B9B}, {-6, 0xFF3399FF}, {-7, 0xFF9B9B9B}};
  for (const auto& c : cases) EXPECT_EQ(c.color, TrackColor(c.slot)) << c.slot;
}

TEST(ImageCache, LoadsEachIdOnceAndKeepsFailures) {
  ImageCache cache;
  ImageCacheEntry entries[ImageCache::kEntries] = {};
  cache.entries = entries;
  cache.count = 0;
  LICE_IBitmap* tile = cache.Get(1001);
  ASSERT_NE(nullptr, tile);
  EXPECT_EQ(207, tile->getWidth());
  EXPECT_EQ(86, tile->getHeight());
  EXPECT_EQ(tile, cache.Get(1001));  // same bitmap, no second load
  EXPECT_EQ(1, cache.count);
  LICE_IBitmap* logo = cache.Get(1033);
  ASSERT_NE(nullptr, logo);
  EXPECT_EQ(1033, cache.entries[1].id);  // the second id goes to entry 1
  EXPECT_EQ(358, logo->getWidth());
  EXPECT_EQ(nullptr, cache.Get(1020));  // no such resource: kept as a failed entry
  EXPECT_EQ(nullptr, cache.Get(1020));
  EXPECT_EQ(3, cache.count);
  // Every image the host asks for is there, at its size.
  const struct {
    int32_t id, w, h;
  } sizes[] = {{1002, 32, 32}, {1005, 32, 33}, {1007, 33, 33}, {1009, 34, 34}, {1011, 435, 43},
               {1012, 135, 39}, {1013, 23, 36}, {1014, 31, 14}, {1015, 8, 37},  {1016, 2, 37},
               {1017, 8, 37},  {1018, 45, 18}, {1019, 10, 105}, {1022, 32, 32}, {1023, 5, 35},
               {1024, 5, 35},  {1025, 11, 10}, {1026, 10, 12}, {1027, 20, 20}, {1028, 19, 20},
               {1029, 20, 19}, {1030, 19, 19}, {1031, 32, 33}, {1032, 22, 22}};
  for (const auto& s : sizes) {
    LICE_IBitmap* b = cache.Get(s.id);
    ASSERT_NE(nullptr, b) << s.id;
    EXPECT_EQ(s.w, b->getWidth()) << s.id;
    EXPECT_EQ(s.h, b->getHeight()) << s.id;
  }
  // A full table hands out nothing new rather than an unowned bitmap.
  while (cache.count < ImageCache::kEntries) cache.Get(5000 + cache.count);
  EXPECT_EQ(nullptr, cache.Get(1003));
  EXPECT_EQ(tile, cache.Get(1001));
  for (int32_t i = 0; i < cache.count; i++) delete entries[i].bitmap;
}

class BackBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BackBufferCreate();
    BackBuffer->resize(700, 12);
    LICE_Clear(BackBuffer, 0xFF000000);
  }
  void TearDown() override { BackBufferDelete(); }
};

TEST_F(BackBufferTest, BlitTiledRepeatsPastTheRightEdgeByLessThanOneImage) {
  LICE_MemBitmap strip(10, 5);
  LICE_Clear(&strip, 0xFFFFFFFF);
  strip.getBits()[0] = 0xFFFF0000;  // marks where each copy starts
  Rect r = Make(3, 2, 3 + 629, 2 + 4);
  BlitTiled(&strip, r, 1.0f);
  int copies = 0;
  for (int x = 0; x < 700; x++)
    if (LICE_GetPixel(BackBuffer, x, 2) == 0xFFFF0000u) copies++;
  EXPECT_EQ(63, copies);
  EXPECT_EQ(0xFFFF0000u, LICE_GetPixel(BackBuffer, 3 + 620, 2));     // the last copy's start
  EXPECT_EQ(0xFFFFFFFFu, LICE_GetPixel(BackBuffer, 3 + 629, 2));     // one pixel past the edge
  EXPECT_EQ(0xFF000000u, LICE_GetPixel(BackBuffer, 3 + 630, 2));     // and no further
  EXPECT_EQ(0xFF000000u, LICE_GetPixel(BackBuffer, 5, 6));           // height is the rect's
  EXPECT_EQ(0xFFFFFFFFu, LICE_GetPixel(BackBuffer, 5, 5));
}

TEST_F(BackBufferTest, BlitToRectShowsTheTopLeftPartAndBlendsByAlpha) {
  LICE_MemBitmap image(6, 6);
  LICE_Clear(&image, 0x80FFFFFF);  // half transparent white
  Rect small = Make(1, 1, 4, 3);   // 3 x 2
  BlitToRect(&image, small, 1.0f);
  EXPECT_EQ(0xFF808080u, LICE_GetPixel(BackBuffer, 1, 1));
  EXPECT_EQ(0xFF808080u, LICE_GetPixel(BackBuffer, 3, 2));
  EXPECT_EQ(0xFF000000u, LICE_GetPixel(BackBuffer, 4, 1));
  EXPECT_EQ(0xFF000000u, LICE_GetPixel(BackBuffer, 1, 3));
  Rect large = Make(10, 0, 40, 12);  // larger than the image: the whole image, unscaled
  BlitToRect(&image, large, 1.0f);
  EXPECT_EQ(0xFF808080u, LICE_GetPixel(BackBuffer, 15, 5));
  EXPECT_EQ(0xFF000000u, LICE_GetPixel(BackBuffer, 16, 5));
  BlitToRect(nullptr, large, 1.0f);  // no image: nothing drawn, no crash
  BlitTiled(nullptr, large, 1.0f);
}

}  // namespace
