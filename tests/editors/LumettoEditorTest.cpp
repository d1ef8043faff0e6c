// Lumetto's editor built by the plug-in itself: layout, version, the pan display, controls
// without parameters, and a rendered screenshot.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "Lumetto.h"
#include "LumettoEditor.h"
#include "PromptPopup.h"

namespace {

// Gives each test a Lumetto plug-in with its editor graphics. Tests reach controls by index, so
// the order checked in the layout test is what the casts in the other tests rely on.
class LumettoEditor : public PlugEditorTest<CLS_LUMETTO> {
 protected:
  // The cast drops constness so that a test can set the displayed value directly, without running
  // audio.
  std::atomic<float>* DisplayValue() { return const_cast<std::atomic<float>*>(&plug.Dsp().display_value); }
};

TEST_F(LumettoEditor, ControlsSitWhereTheLayoutPutsThem) {
  EXPECT_EQ(336, graphics->Width());
  EXPECT_EQ(288, graphics->Height());
  // Each row holds control index, parameter index and rectangle; -1 marks a control with no
  // parameter. Controls 5 to 10 carry parameters 0 to 5.
  const ControlPlace layout[] = {
      {0, -1, IRECT(0, 0, 336, 288)},      {1, -1, IRECT(178, 110, 302, 130)}, {2, -1, IRECT(178, 110, 302, 130)},
      {3, -1, IRECT(213, 7, 251, 25)},     {4, -1, IRECT(61, 7, 253, 54)},     {5, 0, IRECT(35, 95, 85, 167)},
      {6, 1, IRECT(102, 98, 162, 164)},    {7, 2, IRECT(35, 195, 85, 267)},    {8, 3, IRECT(107, 195, 157, 267)},
      {9, 4, IRECT(179, 195, 229, 267)},   {10, 5, IRECT(251, 195, 301, 267)},
  };
  // Asserted first, so that the fetch of control 3 below has a control to return.
  ASSERT_EQ(11, graphics->NControls());
  ExpectControlPlaces(graphics, layout);
  EXPECT_STREQ("v1.2", static_cast<ITextControl*>(graphics->GetControl(3))->GetText());
}

TEST_F(LumettoEditor, PanDisplayBarRunsFromTheCentre) {
  LumettoGraph* graph = static_cast<LumettoGraph*>(graphics->GetControl(1));
  // The display spans x 178 to 302, so its centre is 240 and each half is 62 wide. A value of 0.5
  // gives 0.5 * 62 = 31 pixels, hence a right edge of 271.
  const struct {
    float value;
    bool drawn;
    IRECT bar;
  } cases[] = {{0.0f, false, IRECT()},
               {1.0f, true, IRECT(240, 110, 302, 130)},
               {-1.0f, true, IRECT(178, 110, 240, 130)},
               {0.5f, true, IRECT(240, 110, 271, 130)}};
  for (const auto& c : cases) {
    IRECT bar;
    ASSERT_EQ(c.drawn, graph->BarRect(c.value, &bar)) << c.value;
    if (c.drawn) {
      EXPECT_EQ(c.bar, bar) << c.value;
    }
  }
  *DisplayValue() = 0.0f;
  graphics->DrawScreen(true);
  // x 290 lies in the right half, which the bar covers at 1.0 and leaves bare at 0.0.
  LICE_pixel empty = EditorPixel(graphics, 290, 120);
  *DisplayValue() = 1.0f;
  EXPECT_TRUE(graphics->DrawScreen());  // always redrawn
  EXPECT_NE(empty, EditorPixel(graphics, 290, 120));
}

TEST_F(LumettoEditor, DisplayIgnoresRightClicksAndTheWheel) {
  IMouseMod right(false, true), none;
  // An unchanged log length at the end shows that none of the gestures sent the host a request.
  int requests = (int)EditorHostLog().size();
  graphics->OnMouseDown(200, 120, &right);
  graphics->OnMouseUp(200, 120, &right);
  graphics->OnMouseWheel(200, 120, &none, 3);
  EXPECT_FALSE(graphics->PromptPopupIsOpen());
  EXPECT_EQ(nullptr, graphics->GetTextEntry());
  EXPECT_EQ(requests, (int)EditorHostLog().size());
}

TEST_F(LumettoEditor, RateListOpensAsInTheWorkedExample) {
  plug.GetParam(kLumettoOscRate)->Set(15);
  // Brings the knob in line with the parameter just set behind its back, before the list opens on
  // it.
  graphics->RefreshParamControls();
  IMouseMod right(false, true);
  graphics->OnMouseDown(60, 119, &right);
  graphics->OnMouseUp(60, 119, &right);
  ASSERT_TRUE(graphics->PromptPopupIsOpen());
  PromptPopup* popup = static_cast<PromptPopup*>(graphics->mPromptPopup);
  EXPECT_EQ(31, popup->ItemCount());
  EXPECT_EQ(IRECT(18, 47, 103, 215), *popup->GetRECT());
  EXPECT_EQ(67, popup->ThumbOffset());
  graphics->DrawScreen();
  // Item 15 is the current one, so the list starts three rows above it.
  EXPECT_EQ(12, popup->FirstVisible());
  WriteEditorScreenshot(graphics, "lumetto-rate-list");
}

TEST_F(LumettoEditor, OffsetKnobFollowsThePanRangeRule) {
  const int kWidth = 3, kOffset = 4;
  // The rule holds once processing has started.
  plug.OnParamReset();
  double buffers[4][64] = {};
  double* in[2] = {buffers[0], buffers[1]};
  double* out[2] = {buffers[2], buffers[3]};
  plug.ProcessBuffers(in, out, 64);
  IControl* widthKnob = graphics->GetControl(8);
  IControl* offsetKnob = graphics->GetControl(9);
  ASSERT_EQ(kWidth, widthKnob->ParamIdx());
  ASSERT_EQ(kOffset, offsetKnob->ParamIdx());
  // At width 20 the offset may go up to 100 - 20 = 80, so 50 is accepted. Width 80 then leaves
  // only 100 - 80 = 20, and the offset is pulled down to that.
  offsetKnob->SetValueFromUserInput(plug.GetParam(kOffset)->GetNormalized(10));
  widthKnob->SetValueFromUserInput(plug.GetParam(kWidth)->GetNormalized(20));
  offsetKnob->SetValueFromUserInput(plug.GetParam(kOffset)->GetNormalized(50));
  widthKnob->SetValueFromUserInput(plug.GetParam(kWidth)->GetNormalized(80));  // 100 - 50 < 80
  EXPECT_EQ(20.0, plug.GetParam(kOffset)->Value());
  // The knob must show the lowered value too, and be marked for redrawing, though the user only
  // moved the width.
  EXPECT_NEAR(plug.GetParam(kOffset)->GetNormalized(), offsetKnob->GetValue(), 1e-9);
  EXPECT_TRUE(offsetKnob->IsDirty());
}

TEST_F(LumettoEditor, RendersIntoAScreenshot) {
  *DisplayValue() = -0.6f;
  graphics->DrawScreen(true);
  WriteEditorScreenshot(graphics, "lumetto");
  // Only the full-size control 0 covers this point, so a colour other than opaque black comes from
  // it.
  EXPECT_NE(LICE_RGBA(0, 0, 0, 255), EditorPixel(graphics, 5, 280));
}

TEST_F(LumettoEditor, CaptionsAndControlsLeaveThePanelBordersWhole) {
  ExpectPanelBordersLeftWhole(plug, graphics, SONOREL_PANELS_PNG, "lumetto-border-covered");
}

}  // namespace
