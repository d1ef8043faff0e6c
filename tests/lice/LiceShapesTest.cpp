// Lines, trapezoids, circles and text on memory bitmaps: exact pixels where they must be exact.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <set>
#include <utility>

#include "Lice.h"

namespace {

const LICE_pixel kGround = 0xFF000000;
const LICE_pixel kInk = 0xFFFFFFFF;

std::set<std::pair<int, int>> Touched(LICE_IBitmap* b) {
  std::set<std::pair<int, int>> touched;
  for (int y = 0; y < b->getHeight(); y++)
    for (int x = 0; x < b->getWidth(); x++)
      if (LICE_GetPixel(b, x, y) != kGround) touched.insert({x, y});
  return touched;
}

TEST(LiceShapes, AxisLinesAreCrispWithBothEndsIncluded) {
  // Anti-aliasing on, as the host always asks: axis lines must still set whole pixels only.
  const struct {
    const char* what;
    int x1, y1, x2, y2;
    int first_x, first_y, last_x, last_y;  // the expected run after clipping
  } cases[] = {
      {"horizontal", 2, 3, 7, 3, 2, 3, 7, 3},
      {"horizontal drawn backwards", 7, 3, 2, 3, 2, 3, 7, 3},
      {"vertical", 4, 1, 4, 8, 4, 1, 4, 8},
      {"single point", 5, 5, 5, 5, 5, 5, 5, 5},
      {"clipped left and right", -5, 0, 20, 0, 0, 0, 9, 0},
      {"clipped top and bottom", 9, -3, 9, 30, 9, 0, 9, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LICE_MemBitmap b(10, 10);
    LICE_Clear(&b, kGround);
    LICE_Line(&b, c.x1, c.y1, c.x2, c.y2, kInk, 1.0f, LICE_BLIT_MODE_COPY, true);
    std::set<std::pair<int, int>> want;
    for (int y = c.first_y; y <= c.last_y; y++)
      for (int x = c.first_x; x <= c.last_x; x++) want.insert({x, y});
    EXPECT_EQ(want, Touched(&b));
    for (const auto& p : want) EXPECT_EQ(kInk, LICE_GetPixel(&b, p.first, p.second));
  }
}

TEST(LiceShapes, FLineOnWholeCoordinatesMatchesLine) {
  LICE_MemBitmap a(12, 12), b(12, 12);
  LICE_Clear(&a, kGround);
  LICE_Clear(&b, kGround);
  LICE_Line(&a, 3, 1, 3, 10, 0xFF646464, 1.0f, 0, true);
  LICE_FLine(&b, 3.0f, 1.0f, 3.0f, 10.0f, 0xFF646464, 1.0f, 0, true);
  EXPECT_EQ(0, memcmp(a.getBits(), b.getBits(), 12 * 12 * sizeof(LICE_pixel)));
}

TEST(LiceShapes, DiagonalLinesSpreadOneInkPerStep) {
  // A shallow line: every column gets exactly one pixel's worth of ink, split over at most two
  // rows, and nothing lands away from the ideal line.
  LICE_MemBitmap b(20, 10);
  LICE_Clear(&b, kGround);
  LICE_Line(&b, 0, 1, 19, 8, kInk, 1.0f, 0, true);
  for (int x = 0; x < 20; x++) {
    const double ideal = 1.0 + 7.0 * x / 19.0;
    double sum = 0;
    int rows = 0;
    for (int y = 0; y < 10; y++) {
      const int level = LICE_GETR(LICE_GetPixel(&b, x, y));
      if (!level) continue;
      EXPECT_LT(std::abs(y - ideal), 1.0) << "stray pixel at " << x << "," << y;
      sum += level / 255.0;
      rows++;
    }
    EXPECT_LE(rows, 2) << x;
    EXPECT_NEAR(1.0, sum, 0.02) << x;
  }
  // Without anti-aliasing: exactly one solid pixel per column.
  LICE_Clear(&b, kGround);
  LICE_Line(&b, 0, 1, 19, 8, kInk, 1.0f, 0, false);
  EXPECT_EQ(20u, Touched(&b).size());
}

TEST(LiceShapes, DashedLineAlternatesOnAndOff) {
  LICE_MemBitmap b(1, 12);
  LICE_Clear(&b, kGround);
  LICE_DashedLine(&b, 0, 0, 0, 11, 2, 2, kInk, 1.0f, 0, false);
  const char* want = "XX..XX..XX..";
  for (int y = 0; y < 12; y++)
    EXPECT_EQ(want[y] == 'X', LICE_GetPixel(&b, 0, y) == kInk) << y;
}

TEST(LiceShapes, FarOffEndPointsKeepTheLineAndItsDashes) {
  // Only the part over the bitmap is walked, but the line stays the same line.
  LICE_MemBitmap b(10, 10);
  LICE_Clear(&b, kGround);
  LICE_FLine(&b, -1e6f, -1e6f, 1e6f, 1e6f, kInk, 1.0f, 0, true);
  std::set<std::pair<int, int>> diagonal;
  for (int i = 0; i < 10; i++) diagonal.insert({i, i});
  EXPECT_EQ(diagonal, Touched(&b));
  // A dash pattern started 8 pixels above the bitmap (two whole periods) is in phase.
  LICE_MemBitmap d(1, 12);
  LICE_Clear(&d, kGround);
  LICE_DashedLine(&d, 0, -8, 0, 11, 2, 2, kInk, 1.0f, 0, false);
  for (int y = 0; y < 12; y++) EXPECT_EQ(y % 4 < 2, LICE_GetPixel(&d, 0, y) == kInk) << y;
  // Not-a-number, infinite and absurd coordinates draw nothing.
  LICE_Clear(&b, kGround);
  const float nan = NAN, inf = INFINITY;
  LICE_FLine(&b, nan, 0, 5, 5, kInk, 1.0f, 0, true);
  LICE_FLine(&b, 0, 0, inf, 5, kInk, 1.0f, 0, true);
  LICE_FillCircle(&b, nan, 5, 3, kInk, 1.0f, 0, true);
  LICE_FillCircle(&b, 5, 5, inf, kInk, 1.0f, 0, true);
  LICE_Line(&b, 0, 0, 0, 0, kInk, nan, 0, true);
  LICE_FillTrapezoid(&b, -2000000000, 2000000000, 0, 0, 5, 9, kInk, 1.0f, 0);
  LICE_FillRoundRect(&b, 2000000000, 0, 2000000000, 5, 2, kInk, 1.0f, 0, true);
  EXPECT_TRUE(Touched(&b).empty());
}

TEST(LiceShapes, TrapezoidFillsBetweenItsEdges) {
  // The envelope title tab's shape, scaled down: top 0..8 at y 1, bottom 0..4 at y 5.
  LICE_MemBitmap b(12, 8);
  LICE_Clear(&b, kGround);
  LICE_FillTrapezoid(&b, 0, 8, 1, 0, 4, 5, kInk, 1.0f, 0);
  const int right_end[8] = {-1, 8, 7, 6, 5, 4, -1, -1};  // per row; -1 = empty
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 12; x++)
      EXPECT_EQ(right_end[y] >= 0 && x <= right_end[y], LICE_GetPixel(&b, x, y) == kInk)
          << x << "," << y;
}

TEST(LiceShapes, FilledCircleIsRoundAndCentred) {
  LICE_MemBitmap b(21, 21);
  LICE_Clear(&b, kGround);
  LICE_FillCircle(&b, 10, 10, 6, kInk, 1.0f, 0, true);
  EXPECT_EQ(kInk, LICE_GetPixel(&b, 10, 10));
  EXPECT_EQ(kInk, LICE_GetPixel(&b, 10, 5));   // inside by a pixel
  EXPECT_EQ(kGround, LICE_GetPixel(&b, 10, 2));  // outside
  EXPECT_EQ(kGround, LICE_GetPixel(&b, 5, 5));   // corner of the box, outside the circle
  // Symmetric in all four directions.
  for (int d = 0; d <= 8; d++) {
    const LICE_pixel p = LICE_GetPixel(&b, 10 + d, 10);
    EXPECT_EQ(p, LICE_GetPixel(&b, 10 - d, 10)) << d;
    EXPECT_EQ(p, LICE_GetPixel(&b, 10, 10 + d)) << d;
    EXPECT_EQ(p, LICE_GetPixel(&b, 10, 10 - d)) << d;
  }
  // The rim is partly covered: anti-aliased.
  const int rim = LICE_GETR(LICE_GetPixel(&b, 10, 16));
  EXPECT_GT(rim, 0);
  EXPECT_LT(rim, 255);
}

TEST(LiceShapes, RoundRectKeepsCornersOpen) {
  LICE_MemBitmap b(12, 10);
  LICE_Clear(&b, kGround);
  LICE_FillRoundRect(&b, 1, 1, 10, 8, 3, kInk, 1.0f, 0, false);
  EXPECT_EQ(kGround, LICE_GetPixel(&b, 1, 1));  // the corner is cut
  EXPECT_EQ(kInk, LICE_GetPixel(&b, 5, 1));     // the straight edge is not
  EXPECT_EQ(kInk, LICE_GetPixel(&b, 1, 5));
  EXPECT_EQ(kInk, LICE_GetPixel(&b, 10, 5));
  EXPECT_EQ(kGround, LICE_GetPixel(&b, 11, 5));  // right of the rectangle
  EXPECT_EQ(kGround, LICE_GetPixel(&b, 5, 9));   // below it
}

TEST(LiceText, InkStaysInsideItsBoxAndFollowsAlignment) {
  LICE_TextStyle style;
  style.face = "Arial";
  style.size = 14;
  style.color = kInk;
  const struct {
    int align;
    bool left_half;  // where most of the ink must be
  } cases[] = {{LICE_TEXT_LEFT | LICE_TEXT_VCENTER, true}, {LICE_TEXT_RIGHT | LICE_TEXT_VCENTER, false}};
  for (const auto& c : cases) {
    LICE_MemBitmap b(120, 40);
    LICE_Clear(&b, kGround);
    style.align = c.align;
    LICE_DrawText(&b, 10, 10, 100, 20, "v1.3", style);
    double left = 0, right = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 120; x++) {
        const int level = LICE_GETR(LICE_GetPixel(&b, x, y));
        if (!level) continue;
        EXPECT_TRUE(x >= 10 && x < 110 && y >= 10 && y < 30) << "ink outside at " << x << "," << y;
        (x < 60 ? left : right) += level;
      }
    EXPECT_GT(left + right, 0.0);
    EXPECT_EQ(c.left_half, left > right);
  }
  // A box partly off the bitmap clips; text that does not fit is cut, not wrapped.
  LICE_MemBitmap small(20, 10);
  LICE_Clear(&small, kGround);
  style.align = LICE_TEXT_LEFT;
  LICE_DrawText(&small, -5, -5, 100, 100, "Volume: 100.0%", style);
  LICE_DrawText(&small, 0, 0, 20, 10, nullptr, style);
  EXPECT_FALSE(Touched(&small).empty());
}

TEST(LiceText, FacesMapToMetricCompatibleFamilies) {
  EXPECT_STREQ("Liberation Sans", LICE_MapFontFace("Arial"));
  EXPECT_STREQ("DejaVu Sans", LICE_MapFontFace("Verdana"));
  // Liberation Sans keeps Arial's widths: "Track 1: x" at 15 px is wider than at 10 px, and
  // a bold weight is wider than normal.
  LICE_TextStyle style;
  style.size = 15;
  int normal = 0, bold = 0, h = 0;
  LICE_MeasureText("Track 1: Wendrel", style, &normal, &h);
  style.weight = 700;
  LICE_MeasureText("Track 1: Wendrel", style, &bold, &h);
  EXPECT_GT(normal, 60);
  EXPECT_GT(bold, normal);
  EXPECT_GE(h, 15);
}

}  // namespace
