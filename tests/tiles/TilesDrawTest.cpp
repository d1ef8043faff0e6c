// Drawing of the tile and the envelope lanes into the back buffer, with pictures for a person to look at.
#include <math.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "TilesFixture.h"

namespace {

// The sum of a rectangle's pixels: enough to tell two looks of a button apart.
uint64_t AreaSum(const Rect& r) {
  uint64_t sum = 0;
  for (int y = r.effTop; y < r.effBottom; ++y)
    for (int x = r.effLeft; x < r.effRight; ++x) sum = sum * 31 + LICE_GetPixel(BackBuffer, x, y);
  return sum;
}

void SavePicture(const char* name) {
  mkdir(SCREENSHOT_DIR, 0755);
  std::string path = std::string(SCREENSHOT_DIR) + "/" + name;
  EXPECT_TRUE(LICE_WritePNG(path.c_str(), BackBuffer)) << path;
}

uint32_t Opaque(uint32_t pixel) { return pixel | 0xFF000000u; }

// Relative luminance of an sRGB pixel and the contrast ratio of two pixels (1 to 21).
double Luminance(uint32_t pixel) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  const int shifts[3] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) {
    const double c = ((pixel >> shifts[i]) & 0xFF) / 255.0;
    sum += weights[i] * (c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}
double Contrast(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(TilesTest, TileShowsLabelColourAndTheLookOfHeldButtons) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  PlaceTile(slot, 2, 2);
  Control* tile = Tile(slot);
  BackBuffer->resize(640, 100);
  LICE_Clear(BackBuffer, 0xFF000000);
  tile->Draw();
  EXPECT_STREQ(tile->label, "Track 1: FixtureParams");
  // The background covers the tile; the colour dot sits at (x0 + 191, y0 + 52).
  EXPECT_NE(LICE_GetPixel(BackBuffer, 100, 10), 0xFF000000u);
  const uint32_t dot = LICE_GetPixel(BackBuffer, 2 + 191, 2 + 52);
  const uint32_t colour = TrackColor(slot);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR((int)((dot >> shift) & 0xFF), (int)((colour >> shift) & 0xFF), 0.25 * 255) << shift;
  // Label text in 0xA5A5A5 somewhere in its row.
  int text_pixels = 0;
  for (int y = 64; y < 88; ++y)
    for (int x = 10; x < 200; ++x)
      if ((LICE_GetPixel(BackBuffer, x, y) & 0xFF) > 0x70) ++text_pixels;
  EXPECT_GT(text_pixels, 20);

  const uint64_t mute_idle = AreaSum(tile->muteButton), close_idle = AreaSum(tile->closeBox);
  tile->OnMouse(tile->muteButton.effLeft + 5, tile->muteButton.effTop + 5, 0);
  tile->Draw();
  EXPECT_NE(AreaSum(tile->muteButton), mute_idle);  // held: the look it switches to
  tile->OnMouse(tile->closeBox.effLeft + 5, tile->closeBox.effTop + 5, 1);
  tile->Draw();
  EXPECT_EQ(AreaSum(tile->muteButton), mute_idle);  // released outside: as before
  tile->OnMouse(tile->closeBox.effLeft + 5, tile->closeBox.effTop + 5, 0);
  tile->Draw();
  EXPECT_NE(AreaSum(tile->closeBox), close_idle);
  tile->OnMouse(tile->closeBox.effLeft - 50, tile->closeBox.effTop + 5, 1);
  tile->muted = true;
  tile->Draw();
  EXPECT_NE(AreaSum(tile->muteButton), mute_idle);
  SavePicture("tiles_tile.png");
}

TEST_F(TilesTest, LanesShowEnvelopeTitleButtonsAndDragLabel) {
  const int slot = AddTrack("FixtureParams");
  ASSERT_GE(slot, 0);
  const int number = AddLane(slot, 1, 0);
  ASSERT_GE(number, 3);
  EnvCtl* lane = Lane(number);
  EnvCtl* volume = Lane(2);
  PlaceLane(2, 100);
  BackBuffer->resize(1290, 200);
  LICE_Clear(BackBuffer, 0xFF000000);
  lane->Draw();
  volume->Draw();
  EXPECT_STREQ(lane->title, "T 1: Rate");
  EXPECT_STREQ(volume->title, "Volume Out");
  // Background, the title tab in the lane's colour, a point square and the snap sign.
  EXPECT_EQ(LICE_GetPixel(BackBuffer, 600, 10), 0xFF373737u);
  EXPECT_EQ(Opaque(LICE_GetPixel(BackBuffer, 127, 4)), lane->colour);
  EXPECT_EQ(LICE_GetPixel(BackBuffer, lane->PointX(0) + 5, lane->PointY(0) + 5), lane->colour);
  EXPECT_EQ(LICE_GetPixel(BackBuffer, volume->PointX(2) + 5, volume->PointY(2) + 5), volume->colour);
  // The line between two points runs through the lane.
  EXPECT_EQ(LICE_GetPixel(BackBuffer, 640, lane->PointY(0) + 5), lane->colour);
  const uint64_t snap_on = AreaSum(lane->snapButton);
  const uint64_t close_shown = AreaSum(lane->closeButton);

  // Snap off: nothing at the switch; the close button stays.
  lane->snapOn = false;
  lane->Draw();
  EXPECT_NE(AreaSum(lane->snapButton), snap_on);
  EXPECT_EQ(AreaSum(lane->closeButton), close_shown);
  EXPECT_EQ(Opaque(LICE_GetPixel(BackBuffer, 103, 10)), lane->colour);

  // Edit mode: only background, top line and envelope.
  lane->snapOn = true;
  lane->editActive = true;
  lane->Draw();
  EXPECT_EQ(LICE_GetPixel(BackBuffer, 127, 4), 0xFF373737u);
  EXPECT_EQ(LICE_GetPixel(BackBuffer, 116, 8), 0xFF373737u);
  EXPECT_EQ(LICE_GetPixel(BackBuffer, lane->PointX(0) + 5, lane->PointY(0) + 5), lane->colour);

  // A dragged point: label above (value <= 0.5) or below, and a dashed guide.
  lane->points[0].value = 0.25f;
  lane->editActive = false;
  volume->draggedPoint = 2;
  volume->points[2].time = 0.5f;
  volume->points[2].value = 0.8f;
  volume->Draw();
  // Value 0.8: the label sits at the lane's bottom, centred on the point (x = 640).
  auto text_pixels = [](int top, int bottom) {
    int count = 0;
    for (int x = 560; x < 720; ++x)
      for (int y = top; y < bottom; ++y)
        if ((LICE_GetPixel(BackBuffer, x, y) & 0xFF) > 0x60 && (LICE_GetPixel(BackBuffer, x, y) & 0xFF) < 0xF0) ++count;
    return count;
  };
  EXPECT_GT(text_pixels(186, 199), 20);
  // Value 0.2: at the top.
  volume->points[2].value = 0.2f;
  volume->Draw();
  EXPECT_GT(text_pixels(103, 116), 20);
  // At the lane's ends the label is held inside the window: left- and right-aligned. The columns
  // where a drag changes the lane's bottom rows are the label's.
  volume->points[2].value = 0.8f;
  for (float t : {0.0f, 1.0f}) {
    volume->points[2].time = t;
    uint32_t idle[1290 * 16];
    volume->draggedPoint = -1;
    volume->Draw();
    for (int y = 184; y < 200; ++y)
      for (int x = 0; x < 1290; ++x) idle[(y - 184) * 1290 + x] = LICE_GetPixel(BackBuffer, x, y);
    volume->draggedPoint = 2;
    volume->Draw();
    int first = 1290, last = -1;
    for (int y = 184; y < 200; ++y)
      for (int x = 0; x < 1290; ++x)
        if (LICE_GetPixel(BackBuffer, x, y) != idle[(y - 184) * 1290 + x]) first = std::min(first, x), last = std::max(last, x);
    if (t == 0.0f) {
      EXPECT_LT(first, 8);
      EXPECT_LT(last, 120);
    } else {
      EXPECT_GT(first, 1170);
      EXPECT_GT(last, 1280);
    }
  }
  volume->points[2].time = 0.5f;
  volume->Draw();
  lane->Draw();
  SavePicture("tiles_lanes.png");
  volume->draggedPoint = -1;
}

// The snap sign sits on the lane's title tab, which takes the track colour (slot modulo 6) or the
// volume lane's grey: on each of them most of the sign's pixels stand out from the tab by at
// least 3:1, so the sign is seen whole, not only its magnet's tips.
TEST_F(TilesTest, SnapSignStandsOutOnEveryTrackColourAndTheVolumeLane) {
  std::vector<int> lanes;
  for (int k = 0; k < 6; ++k) {
    const int slot = AddTrack("FixtureParams");
    ASSERT_EQ(slot, k);
    const int lane = AddLane(slot, 1, 0);
    ASSERT_GE(lane, 3);
    lanes.push_back(lane);
  }
  lanes.push_back(2);
  // Each new lane lays the others out again: stack them only now, 100 pixels apart.
  for (size_t k = 0; k < lanes.size(); ++k) PlaceLane(lanes[k], 100 * (int)k);
  BackBuffer->resize(1290, 700);
  LICE_Clear(BackBuffer, 0xFF000000);
  for (int lane : lanes) Lane(lane)->Draw();
  SavePicture("tiles_snap_signs.png");
  for (int lane : lanes) {
    EnvCtl* control = Lane(lane);
    SCOPED_TRACE(control->title);
    const Rect& sign = control->snapButton;
    std::vector<uint32_t> on;
    for (int y = sign.effTop; y < sign.effBottom; ++y)
      for (int x = sign.effLeft; x < sign.effRight; ++x) on.push_back(Opaque(LICE_GetPixel(BackBuffer, x, y)));
    control->snapOn = false;
    control->Draw();
    int drawn = 0, standing_out = 0;
    size_t i = 0;
    for (int y = sign.effTop; y < sign.effBottom; ++y)
      for (int x = sign.effLeft; x < sign.effRight; ++x, ++i) {
        if (on[i] == Opaque(LICE_GetPixel(BackBuffer, x, y))) continue;
        ++drawn;
        if (Contrast(on[i], control->colour) >= 3.0) ++standing_out;
      }
    control->snapOn = true;
    control->Draw();
    EXPECT_GE(drawn, 60) << "of " << (sign.effRight - sign.effLeft) * (sign.effBottom - sign.effTop);
    EXPECT_GE(standing_out * 2, drawn) << standing_out << " of " << drawn << " pixels stand out";
  }
}

// The duration display (45 pixels, sized for "mm:ss") shows every duration the box accepts whole,
// up to "1000:00": its text's ink keeps clear of both edges, where a clipped text would be cut.
// The box itself opens with a font in which its text fits.
TEST_F(TilesTest, DurationDisplayAndBoxShowTheWholeText) {
  timeline->rect.MakeValid();
  BackBuffer->resize(WindowWidth, 700);
  Rect& position = timeline->positionRect;
  position.MakeValid();
  const int left = position.effRight + 6, right = left + position.Width();
  const int top = position.effTop, bottom = position.effBottom;
  const struct {
    int32_t seconds;
    const char* text;
  } cases[] = {{59, "00:59"}, {600, "10:00"}, {5999, "99:59"}, {7200, "120:00"}, {60000, "1000:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Duration = c.seconds;
    LICE_Clear(BackBuffer, 0xFF000000);
    timeline->Draw();
    if (c.seconds == 7200) {
      LICE_MemBitmap lane(WindowWidth, 105);
      LICE_Blit(&lane, BackBuffer, 0, 0, timeline->rect.effLeft, timeline->rect.effTop, WindowWidth, 105, 1.0f,
                LICE_BLIT_MODE_COPY);
      mkdir(SCREENSHOT_DIR, 0755);
      EXPECT_TRUE(LICE_WritePNG(SCREENSHOT_DIR "/tiles_duration_120.png", &lane));
    }
    // Ink: the light text colour over the dark well; the columns it reaches.
    int first = right, last = left - 1;
    for (int x = left; x < right; ++x)
      for (int y = top; y < bottom; ++y)
        if ((LICE_GetPixel(BackBuffer, x, y) & 0xFF) > 0x60) first = std::min(first, x), last = std::max(last, x);
    ASSERT_LE(first, last) << "no text drawn";
    EXPECT_GT(first, left) << "cut at the left edge";
    EXPECT_LT(last, right - 1) << "cut at the right edge";
    EXPECT_GT(last - first, 20) << "drawn too small to read";

    timeline->SetDurationEditText();
    HFONT font = (HFONT)SendMessageA(timeline->durationEdit, WM_GETFONT, 0, 0);
    HDC dc = GetDC(nullptr);
    SelectObject(dc, font);
    SIZE size = {0, 0};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, c.text, (int)strlen(c.text), &size));
    ReleaseDC(nullptr, dc);
    EXPECT_LE(size.cx, 45 - 4) << "wider than the box less its padding";
  }
}
