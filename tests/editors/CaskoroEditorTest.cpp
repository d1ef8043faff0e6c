// Caskoro's editor built by the plug-in itself: layout, version, slider and radio behaviour, and a
// rendered screenshot.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "Caskoro.h"
#include "CaskoroEditor.h"
#include "EditorTestSupport.h"
#include "ISlider.h"

namespace {

class CaskoroEditor : public PlugEditorTest<CLS_CASKORO> {};

TEST_F(CaskoroEditor, ControlsSitWhereTheLayoutPutsThem) {
  EXPECT_EQ(500, graphics->Width());
  EXPECT_EQ(234, graphics->Height());
  const ControlPlace layout[] = {
      {0, -1, IRECT(0, 0, 500, 234)},     {1, -1, IRECT(112, 7, 150, 25)},   {2, -1, IRECT(175, 6, 367, 53)},
      {3, 0, IRECT(49, 101, 121, 202)},   {4, 1, IRECT(128, 94, 206, 179)},  {5, 2, IRECT(237, 109, 287, 188)},
      {6, 3, IRECT(311, 109, 361, 188)},  {7, 4, IRECT(387, 91, 427, 203)},  {8, 5, IRECT(431, 91, 471, 203)},
      {9, -1, IRECT(12, 32, 205, 50)},
  };
  ASSERT_EQ(10, graphics->NControls());
  ExpectControlPlaces(graphics, layout);
  EXPECT_STREQ("v1.1", static_cast<ITextControl*>(graphics->GetControl(1))->GetText());
  EXPECT_STREQ("", static_cast<ITextControl*>(graphics->GetControl(9))->GetText()) << "the line's memory notice";
  ISlider* dry = static_cast<ISlider*>(graphics->GetControl(7));
  EXPECT_EQ(IRECT(400, 91, 414, 187), dry->TrackRect());
  EXPECT_EQ(65, dry->Span());
}

TEST_F(CaskoroEditor, SliderAndRadioPressesSetTheirParameters) {
  IMouseMod left(true), right(false, true);
  graphics->OnMouseDown(407, 91 + 15, &left);  // the handle's centre at the top: 1 - (15 - 15.5) / 65, clamped
  graphics->OnMouseDrag(407, 91 + 15 + 65 / 2, &left);
  graphics->OnMouseUp(407, 91 + 15 + 65 / 2, &left);
  EXPECT_NEAR(1.0 - (32 - 0.5) / 65.0, plug.GetParam(kCaskoroDryMix)->GetNormalized(), 1e-9);
  // The radio strip is vertical: the fourth of five buttons.
  graphics->OnMouseOver(150, 94 + 17 * 3 + 5, &left);
  graphics->OnMouseDown(150, 94 + 17 * 3 + 5, &left);
  graphics->OnMouseUp(150, 94 + 17 * 3 + 5, &left);
  EXPECT_EQ((double)kCaskoroTriplet2, plug.GetParam(kCaskoroPingPong)->Value());
  graphics->OnMouseDown(150, 94 + 5, &right);  // no list for the radio strip
  graphics->OnMouseUp(150, 94 + 5, &right);
  EXPECT_FALSE(graphics->PromptPopupIsOpen());
  EXPECT_EQ((double)kCaskoroTriplet2, plug.GetParam(kCaskoroPingPong)->Value());
  graphics->OnMouseDown(85, 137, &right);  // the delay rate knob's list
  graphics->OnMouseUp(85, 137, &right);
  EXPECT_TRUE(graphics->PromptPopupIsOpen());
  graphics->DrawScreen();
  WriteEditorScreenshot(graphics, "caskoro-rate-list");
}

TEST_F(CaskoroEditor, RendersIntoAScreenshot) {
  graphics->DrawScreen(true);
  WriteEditorScreenshot(graphics, "caskoro");
  EXPECT_NE(LICE_RGBA(0, 0, 0, 255), EditorPixel(graphics, 5, 230));
  // The dry bar (default 100 %) fills the track between the handle and the bar offset.
  LICE_pixel bar = EditorPixel(graphics, 406, 175);
  EXPECT_EQ(LICE_RGBA(66, 110, 200, 255), bar);
}

// Builds the plug-in under a limit on address space (ulimit -v) with room for the plug-in and
// its editor but not for the longest line (256 MB), then prints the editor's notice (and keeps a
// screenshot of it) and exits.
void PrintLineNoticeUnderAddressLimit() {
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(2);
  std::fclose(statm);
  rlimit as;
  if (getrlimit(RLIMIT_AS, &as) != 0) _exit(3);
  const rlim_t unlimited = as.rlim_cur;
  as.rlim_cur = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + (64u << 20);
  if (setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
  CLS_CASKORO plug{IPlugInstanceInfo{EditorTestHost}};
  as.rlim_cur = unlimited;  // the limit is lifted again for drawing, which loads fonts
  if (setrlimit(RLIMIT_AS, &as) != 0) _exit(3);
  IGraphics* editor = dynamic_cast<IGraphics*>(plug.GetEditor());
  editor->DrawScreen(true);
  WriteEditorScreenshot(editor, "caskoro-line-notice");
  std::fprintf(stderr, "notice=[%s]\n", static_cast<ITextControl*>(editor->GetControl(9))->GetText());
  _exit(0);
}

// A line that could not be reserved whole is told in the editor's header: the user would
// otherwise only hear shorter echoes at slow tempos.
TEST(CaskoroLineNotice, AShortReservationIsToldInTheEditor) {
  EXPECT_EXIT(PrintLineNoticeUnderAddressLimit(), testing::ExitedWithCode(0),
              "notice=\\[Low memory: slow tempos cut short\\]");
}

TEST_F(CaskoroEditor, CaptionsAndControlsLeaveThePanelBordersWhole) {
  ExpectPanelBordersLeftWhole(plug, graphics, SONOREL_PANELS_PNG, "caskoro-border-covered");
}

}  // namespace
