// Embedded PNG resources: decoding a known image, lookup by id, bad bytes, writing and reading
// back. The sheets of the artwork drawn through the kit, for a person to look at, come from the
// lice_preview tool.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Lice.h"

namespace {

TEST(LiceResources, KnownImageDecodesToExactPixels) {
  LICE_IBitmap* b = LICE_LoadPNGFromResource(nullptr, 7);
  ASSERT_NE(nullptr, b);
  ASSERT_EQ(4, b->getWidth());
  ASSERT_EQ(2, b->getHeight());
  const LICE_pixel want[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                              0xFF000000, 0xFF123456, 0xFF808080, 0x00000000};
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(want[i], LICE_GetPixel(b, i % 4, i / 4)) << std::hex << LICE_GetPixel(b, i % 4, i / 4);
  delete b;
}

TEST(LiceResources, LookupByIdGivesTheRightImage) {
  const struct {
    int id;
    const char* name;
    int width, height;
  } cases[] = {
      {1001, "host/1001.png", 207, 86},   {1011, "host/1011.png", 435, 43},
      {1014, "host/1014.png", 31, 14},    {1033, "host/1033.png", 358, 191},
      {2101, "Wendrel/img/knob.png", 80, 40}, {2302, "Lumetto/img/knob2.png", 294, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const LICE_Resource* r = LICE_FindResource(c.id);
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ(c.name, r->name);
    LICE_IBitmap* b = LICE_LoadPNGFromResource(nullptr, c.id);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(c.width, b->getWidth());
    EXPECT_EQ(c.height, b->getHeight());
    delete b;
  }
  // Decoding into a given bitmap resizes that bitmap and returns it.
  LICE_MemBitmap given(3, 3);
  EXPECT_EQ(&given, LICE_LoadPNGFromResource(nullptr, 1014, &given));
  EXPECT_EQ(31, given.getWidth());
}

TEST(LiceResources, MissingIdsAndBadBytesGiveNothing) {
  EXPECT_EQ(nullptr, LICE_FindResource(1020));
  EXPECT_EQ(nullptr, LICE_LoadPNGFromResource(nullptr, 1020));
  EXPECT_EQ(nullptr, LICE_LoadPNGFromResource(nullptr, -1));
  const LICE_Resource* known = LICE_FindResource(1001);
  ASSERT_NE(nullptr, known);
  // Cut short before the image data ends: a clean refusal, no crash.
  for (size_t cut : {(size_t)0, (size_t)7, (size_t)8, (size_t)33, known->size / 2}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(known->data, cut));
  }
  // A damaged body may be refused or decode to noise, but never past the bitmap's end.
  std::vector<unsigned char> damaged(known->data, known->data + known->size);
  for (size_t i = 60; i < damaged.size(); i += 97) damaged[i] ^= 0x5A;
  LICE_IBitmap* noise = LICE_LoadPNGFromMemory(damaged.data(), damaged.size());
  if (noise) {
    EXPECT_EQ(207 * 86, noise->getWidth() * noise->getHeight());
  }
  delete noise;
  const char text[] = "not a png at all, just some text that is long enough";
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(text, sizeof(text)));
  // A failed decode into a given bitmap leaves the caller's bitmap alive.
  LICE_MemBitmap given(2, 2);
  EXPECT_EQ(nullptr, LICE_LoadPNGFromMemory(text, sizeof(text), &given));
}

TEST(LiceResources, WrittenPngReadsBackTheSame) {
  LICE_MemBitmap b(5, 3);
  for (int i = 0; i < 15; i++) b.getBits()[i] = 0xFF000000u | (uint32_t)(i * 0x0A0B0C);
  b.getBits()[4] = 0x00000000;  // fully transparent stays transparent
  const std::string path = std::string(SONOREL_TEST_OUTPUT_DIR) + "/lice_roundtrip.png";
  ASSERT_TRUE(LICE_WritePNG(path.c_str(), &b));
  LICE_IBitmap* back = LICE_LoadPNG(path.c_str());
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(0, memcmp(b.getBits(), back->getBits(), sizeof(LICE_pixel) * 15));
  delete back;
}

}  // namespace
