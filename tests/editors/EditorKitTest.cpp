// The editor kit and the shared controls on a headless editor: layout rules, mouse and wheel
// gearing, the list popup, the values each control sends to the plug-in, and which threads touch
// the controls while the window is built.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "EditorGraphics.h"
#include "EditorTestSupport.h"
#include "IButtonHold.h"
#include "IDropDown.h"
#include "IKnobMulti.h"
#include "IKnobRotVal.h"
#include "IPlugVST.h"
#include "IRadioButtons.h"
#include "ISlider.h"
#include "IURLOpen.h"
#include "ProcessLoop.h"
#include "PromptPopup.h"

namespace {

enum { kLevel = 0, kMode, kRate, kAmount, kLong, kNumParams };

class EditorTestPlug : public IPlugVST {
 public:
  EditorTestPlug()
      : IPlugVST(IPlugInstanceInfo{EditorTestHost}, kNumParams, "2-2", 1, "Test Plug; rm -rf x", "", "Ordalin",
                 0x10200, 1, 2) {
    GetParam(kLevel)->InitInt("Level", 50, 0, 100, "%");
    GetParam(kMode)->InitEnum("Mode", 0, 7);
    const char* modes[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
    for (int i = 0; i < 7; ++i) GetParam(kMode)->SetDisplayText(i, modes[i]);
    GetParam(kRate)->InitEnum("Rate", 15, 31);
    for (int i = 0; i < 31; ++i) {
      char text[16];
      snprintf(text, sizeof(text), "r%d", i);
      GetParam(kRate)->SetDisplayText(i, text);
    }
    GetParam(kAmount)->InitDouble("Amount", 0.0, 0.0, 1.0, 0.01);
    GetParam(kLong)->InitEnum("Long", 0, 2);
    GetParam(kLong)->SetDisplayText(0, "A very long entry that is much wider");
    GetParam(kLong)->SetDisplayText(1, "B");
  }
};

// A plain bitmap of w x h; the fixture keeps it alive.
struct Bitmaps {
  std::vector<std::unique_ptr<LICE_MemBitmap>> owned;
  IBitmap Make(int w, int h, int frames = 1) {
    owned.emplace_back(new LICE_MemBitmap(w, h));
    LICE_Clear(owned.back().get(), LICE_RGBA(200, 100, 50, 255));
    return IBitmap(owned.back().get(), w, h, frames, 0);
  }
};

// Stands where an editor's background is: presses away from every control land on it.
class PlainBackground : public IControl {
 public:
  using IControl::IControl;
  bool Draw(IGraphics*) override { return true; }
};

class EditorKit : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorHostLog().clear();
    graphics = new IGraphics(&plug, 200, 300);
    UseSharedPromptPopup(graphics);
    plug.AttachEditor(graphics);
    graphics->AttachControl(new PlainBackground(&plug, IRECT(0, 0, 200, 300)));
    graphics->HandleMouseOver(true);
  }
  double Normalized(int param) { return plug.GetParam(param)->GetNormalized(); }
  IMouseMod Left() { return IMouseMod(true); }
  IMouseMod Right() { return IMouseMod(false, true); }
  void Click(int x, int y, IMouseMod mod) {
    graphics->OnMouseDown(x, y, &mod);
    graphics->OnMouseUp(x, y, &mod);
  }
  void Move(int x, int y) {
    IMouseMod none;
    graphics->OnMouseOver(x, y, &none);
  }
  IKnobRotVal* Knob(int param, int x, int y, int steps = 0) {
    IBitmap b = bitmaps.Make(48, 48);
    IText text(15);
    IKnobRotVal* knob = new IKnobRotVal(&plug, param, x, y, &b, &text, 9, 300, 4.0, 50, 0, 0.2f, true, steps);
    graphics->AttachControl(knob);
    return knob;
  }
  PromptPopup* Popup() {
    return graphics->PromptPopupIsOpen() ? static_cast<PromptPopup*>(graphics->mPromptPopup) : nullptr;
  }

  EditorTestPlug plug;
  IGraphics* graphics = nullptr;  // owned by the plug-in
  Bitmaps bitmaps;
};

TEST_F(EditorKit, KnobRectsFollowTheImageWidthAndTextStrip) {
  struct Case {
    int w, h, frames, width, textSize, textOffset;
    IRECT expected;
  } cases[] = {
      {48, 48, 1, 50, 15, 9, IRECT(35, 95, 85, 167)},     // given width
      {40, 40, 1, 0, 14, 2, IRECT(40, 99, 80, 155)},      // width from the image
      {72, 72, 1, 0, 16, 13, IRECT(24, 83, 96, 184)},     // a large split half
      {192, 32, 6, 60, 14, 6, IRECT(30, 103, 90, 155)},   // frames side by side, given width
      {294, 42, 7, 0, 15, 9, IRECT(39, 98, 81, 164)},     // frame width of a strip
      {48, 48, 1, 50, 15, -20, IRECT(35, 95, 85, 143)},   // negative offset: text inside, rect not grown
  };
  for (const Case& c : cases) {
    IBitmap b = bitmaps.Make(c.w, c.h, c.frames);
    IRECT r = KnobRect(60, 119, &b, c.width, c.textSize, c.textOffset);
    EXPECT_EQ(c.expected, r) << c.w << "x" << c.h << " width " << c.width << ": got " << r.L << "," << r.T << ","
                             << r.R << "," << r.B;
  }
}

TEST_F(EditorKit, SplitBitmapCutsHalvesAndCachesTheLeftUnderNewIds) {
  LICE_MemBitmap source(96, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 96; ++x) LICE_PutPixel(&source, x, y, LICE_RGBA(x, y, 7, 255), 1.0f, LICE_BLIT_MODE_COPY);
  IBitmap in(&source, 96, 48, 1, 0), left;
  graphics->SplitBitmap(&left, &in, 0.5f);
  EXPECT_EQ(48, left.W);
  EXPECT_EQ(48, in.W);
  EXPECT_EQ(48, in.H);
  EXPECT_EQ(0, left.mID);
  EXPECT_EQ(-2, in.mID);
  EXPECT_EQ(left.mData, graphics->FindSplitBitmap(-2));
  EXPECT_EQ(LICE_RGBA(47, 10, 7, 255), LICE_GetPixel(left.mData, 47, 10));
  EXPECT_EQ(LICE_RGBA(48, 10, 7, 255), LICE_GetPixel(in.mData, 0, 10));
  IBitmap second(&source, 96, 48, 1, 0), secondLeft;
  graphics->SplitBitmap(&secondLeft, &second, 0.5f);
  EXPECT_EQ(-3, second.mID);
  EXPECT_EQ(nullptr, graphics->FindSplitBitmap(0));
}

TEST_F(EditorKit, KnobDragSendsValuesThroughTheGUIPathWithGearing) {
  IKnobRotVal* knob = Knob(kAmount, 60, 119);  // rect height 72, gearing 4
  ASSERT_EQ(IRECT(35, 95, 85, 167), *knob->GetRECT());
  IMouseMod mod = Left();
  graphics->OnMouseDown(60, 150, &mod);
  graphics->OnMouseDrag(60, 150 - 144, &mod);  // up by height x gearing / 2
  EXPECT_NEAR(0.5, Normalized(kAmount), 1e-9);
  IMouseMod fine(true, false, false, true);
  graphics->OnMouseDrag(60, 150 - 144 - 144, &fine);  // Ctrl: ten times finer
  EXPECT_NEAR(0.55, Normalized(kAmount), 1e-9);
  graphics->OnMouseDrag(60, 150 + 2000, &mod);  // far down: clamped at 0
  EXPECT_EQ(0.0, Normalized(kAmount));
  graphics->OnMouseUp(60, 150, &mod);
  EXPECT_EQ(1, CountHostRequests(audioMasterBeginEdit, kAmount));
  EXPECT_EQ(1, CountHostRequests(audioMasterEndEdit, kAmount));
  EXPECT_GE(CountHostRequests(audioMasterAutomate, kAmount), 3);
}

TEST_F(EditorKit, KnobStepsSnapOnReleaseAndDoubleClickRestoresTheDefault) {
  IKnobRotVal* stepped = Knob(kAmount, 60, 119, 5);
  IMouseMod mod = Left();
  graphics->OnMouseDown(60, 150, &mod);
  graphics->OnMouseDrag(60, 150 - 100, &mod);  // 100 / 288 = 0.347
  graphics->OnMouseUp(60, 50, &mod);
  EXPECT_NEAR(0.25, Normalized(kAmount), 1e-9);
  EXPECT_NEAR(0.25, stepped->GetValue(), 1e-9);

  IKnobRotVal* free = Knob(kLevel, 150, 119, 0);
  int automations = CountHostRequests(audioMasterAutomate, kLevel);
  graphics->OnMouseDown(150, 150, &mod);
  graphics->OnMouseDrag(150, 150 - 10, &mod);
  graphics->OnMouseUp(150, 140, &mod);
  double dragged = free->GetValue();
  EXPECT_NEAR(0.5 + 10.0 / 288.0, dragged, 1e-9);
  // The release sends the value again, unsnapped.
  EXPECT_EQ(automations + 2, CountHostRequests(audioMasterAutomate, kLevel));
  graphics->OnMouseDblClick(150, 150, &mod);
  EXPECT_NEAR(0.5, Normalized(kLevel), 1e-9);
}

TEST_F(EditorKit, KnobAngleAndShiftFollowTheValue) {
  IKnobRotVal* knob = Knob(kAmount, 60, 119);
  struct Case {
    double value, degrees, shift;
  } cases[] = {{0.0, -150.0, -1.0}, {0.5, 0.0, 0.0}, {1.0, 150.0, -1.0}, {0.75, 75.0, -0.5}};
  for (const Case& c : cases) {
    plug.GetParam(kAmount)->SetNormalized(c.value);
    graphics->RefreshParamControls();
    graphics->DrawScreen(true);
    EXPECT_NEAR(c.degrees, knob->LastAngle() * 180.0 / M_PI, 1e-4) << c.value;
    EXPECT_NEAR(c.shift, knob->LastShift(), 1e-6) << c.value;
  }
}

TEST_F(EditorKit, WheelStepsByRangeOrHalfAListPosition) {
  Knob(kAmount, 60, 119);
  Knob(kMode, 150, 119);
  IBitmap b = bitmaps.Make(20, 20);
  graphics->AttachControl(new IButtonHold(&plug, -1, 10, 250, &b));  // no parameter
  struct Case {
    int x, param, notches;
    bool fine;
    double expected;
  } cases[] = {
      {60, kAmount, 1, false, 0.01},       {60, kAmount, 3, false, 0.04},
      {60, kAmount, -1, true, 0.039},      {150, kMode, 1, false, 0.5 / 7},
      {150, kMode, 2, true, 0.5 / 7 * 1.2},
  };
  for (const Case& c : cases) {
    IMouseMod mod(false, false, false, c.fine);
    graphics->OnMouseWheel(c.x, 119, &mod, c.notches);
    EXPECT_NEAR(c.expected, graphics->GetControl(graphics->GetMouseControlIdx(c.x, 119))->GetValue(), 1e-6)
        << c.x << " " << c.notches;
  }
  int before = (int)EditorHostLog().size();
  IMouseMod none;
  graphics->OnMouseWheel(15, 255, &none, 1);  // a control without a parameter
  EXPECT_EQ(before, (int)EditorHostLog().size());
  // The host's wheel request steps the control under the last mouse position, 120 a notch.
  double amount = Normalized(kAmount);
  Move(60, 119);
  EXPECT_EQ(1, graphics->OnHostWheel(240.0f));
  EXPECT_NEAR(amount + 0.02, Normalized(kAmount), 1e-6);
}

TEST_F(EditorKit, MultiFrameKnobPicksTheFrameOfItsValue) {
  IBitmap strip = bitmaps.Make(294, 42, 7);
  IText text(15);
  IKnobMulti* knob = new IKnobMulti(&plug, kAmount, 132, 119, &strip, &text, 9, 60, 4.0, 0);
  graphics->AttachControl(knob);
  EXPECT_EQ(IRECT(102, 98, 162, 164), *knob->GetRECT());
  const struct {
    double value;
    int frame;
  } cases[] = {{0.0, 1}, {0.08, 1}, {0.09, 2}, {0.5, 4}, {1.0, 7}};
  for (const auto& c : cases) {
    knob->SetValueFromUserInput(c.value);
    EXPECT_EQ(c.frame, knob->Frame()) << c.value;
  }
}

TEST_F(EditorKit, ClosedListIsNeverFollowedAgain) {
  Knob(kMode, 60, 119);
  IBitmap closed = bitmaps.Make(40, 40, 4), list = bitmaps.Make(40, 80, 4);
  IDropDown* drop = new IDropDown(&plug, kRate, 150, 200, &closed, &list, 1, 3);
  graphics->AttachControl(drop);
  int controls = graphics->NControls();
  Click(60, 120, Right());
  ASSERT_NE(nullptr, Popup());
  // A press on the drop-down closes the list; the drop-down keeps its record (it has its own
  // press handling), and its new list may take the freed memory.
  Click(160, 205, Left());
  EXPECT_FALSE(graphics->PromptPopupIsOpen());
  EXPECT_NE(nullptr, graphics->mPromptPopup);
  ASSERT_NE(nullptr, drop->Child());
  EXPECT_EQ(controls + 1, graphics->NControls());
  // Later presses never close anything through the old record.
  Click(190, 290, Right());
  Click(160, 205, Left());
  Click(190, 290, Left());
  EXPECT_EQ(controls + 1, graphics->NControls());
  EXPECT_GE(graphics->FindControl(drop->Child()), 0);
  EXPECT_EQ(nullptr, graphics->mPromptPopup);
}

TEST_F(EditorKit, PopupLayoutGrowsRowsAndScrollBarWithTheItemCount) {
  struct Case {
    int items, rows, capacity, height, width, thumb;
  } cases[] = {
      {5, 5, 5, 105, 74, 0},    {6, 5, 5, 105, 85, 100}, {9, 5, 5, 105, 85, 85},  {10, 6, 6, 126, 85, 105},
      {31, 8, 8, 168, 85, 37},  {33, 8, 8, 168, 85, 31}, {39, 8, 8, 168, 85, 31}, {40, 9, 9, 189, 85, 31},
  };
  for (const Case& c : cases) {
    PromptPopup popup(graphics, &plug, 20, 30, 70, 1, nullptr, nullptr, nullptr);
    for (int i = 0; i < c.items; ++i) popup.AddPopupItem("abcdef");
    EXPECT_EQ(c.rows, popup.Rows()) << c.items;
    EXPECT_EQ(c.capacity, popup.Capacity()) << c.items;
    EXPECT_EQ(c.height, popup.GetRECT()->H()) << c.items;
    EXPECT_EQ(c.width, popup.GetRECT()->W()) << c.items;
    EXPECT_EQ(c.thumb, popup.ThumbHeight()) << c.items;
    EXPECT_EQ(20, popup.GetRECT()->L);
  }
  PromptPopup wide(graphics, &plug, 0, 0, 70, 1, nullptr, nullptr, nullptr);
  wide.AddPopupItem("0123456789");  // 10 x 7 + 28 > 70
  EXPECT_EQ(98, wide.ColumnWidth());
}

TEST_F(EditorKit, RightClickOpensTheListCentredAndKeptInsideTheEditor) {
  Knob(kRate, 60, 119);       // (35,95)-(85,167)
  Knob(kMode, 25, 230);       // at the left edge: (0,206)-(50,278)
  Knob(kLong, 150, 40);
  Click(60, 120, Right());
  PromptPopup* popup = Popup();
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(IRECT(18, 47, 103, 215), *popup->GetRECT());  // the worked example: 31 items
  EXPECT_EQ(15, popup->Selected());
  EXPECT_EQ(67, popup->ThumbOffset());
  graphics->DrawScreen();
  EXPECT_EQ(12, popup->FirstVisible());

  Click(25, 230, Right());  // a right click on another list only closes the open one
  EXPECT_EQ(nullptr, Popup());
  EXPECT_EQ(nullptr, graphics->mPromptPopup);
  Click(25, 230, Right());
  ASSERT_NE(nullptr, Popup());
  EXPECT_EQ(6, Popup()->GetRECT()->L);
  EXPECT_EQ(300 - 6, Popup()->GetRECT()->B);  // centred, it would pass the bottom edge
  Click(190, 290, Left());

  EXPECT_EQ(nullptr, Popup());  // a press elsewhere closes it
  Click(150, 40, Right());
  ASSERT_NE(nullptr, Popup());
  EXPECT_GT(Popup()->GetRECT()->W(), 200 - 12);
  EXPECT_EQ(6, Popup()->GetRECT()->L);  // the left bound wins
}

TEST_F(EditorKit, ListChoiceSetsTheParameterAndClosesOnlyOnAnItem) {
  Knob(kMode, 100, 119);
  int controls = graphics->NControls();
  Click(100, 120, Right());
  PromptPopup* popup = Popup();
  ASSERT_NE(nullptr, popup);
  const IRECT r = *popup->GetRECT();
  graphics->DrawScreen();
  Click(r.L + 20, r.T + 30, Right());  // right click inside: nothing
  ASSERT_EQ(popup, Popup());
  Click(r.L + 20, r.B, Left());  // the bottom edge is no item
  ASSERT_EQ(popup, Popup());
  Move(r.L + 20, r.T + 21 * 3 + 5);  // fourth row
  EXPECT_EQ(3, popup->Hover());
  // A window manager's grab ends the hover just before the press; the press still chooses the row
  // it lands on.
  graphics->OnMouseOut();
  Click(r.L + 20, r.T + 21 * 3 + 5, Left());
  EXPECT_EQ(nullptr, graphics->mPromptPopup);
  EXPECT_EQ(controls, graphics->NControls());
  EXPECT_EQ(3.0, plug.GetParam(kMode)->Value());
  // The choice is one edit, begun and ended around its value.
  EXPECT_EQ(CountHostRequests(audioMasterBeginEdit, kMode), CountHostRequests(audioMasterEndEdit, kMode));
  EXPECT_GE(CountHostRequests(audioMasterAutomate, kMode), 1);
}

TEST_F(EditorKit, ScrollingListFollowsWheelAndThumbDrag) {
  Knob(kRate, 60, 119);
  Click(60, 120, Right());
  PromptPopup* popup = Popup();
  ASSERT_NE(nullptr, popup);
  graphics->DrawScreen();
  int offset = popup->ThumbOffset();
  IMouseMod none;
  graphics->OnMouseWheel(50, 100, &none, 2);  // towards the top
  EXPECT_EQ(offset - 6, popup->ThumbOffset());
  graphics->OnMouseWheel(50, 100, &none, -100);
  EXPECT_EQ(129, popup->ThumbOffset());  // the track's end
  graphics->DrawScreen();
  EXPECT_EQ(23, popup->FirstVisible());
  // A press on the track above the thumb centres the thumb there.
  IMouseMod left = Left();
  const IRECT r = *popup->GetRECT();
  graphics->OnMouseDown(r.R - 5, r.T + 30, &left);
  EXPECT_EQ(30 - 19, popup->ThumbOffset());
  graphics->OnMouseDrag(r.R - 5, r.T + 40, &left);
  EXPECT_EQ(30 - 19 + 10, popup->ThumbOffset());
  graphics->OnMouseUp(r.R - 5, r.T + 40, &left);
  EXPECT_EQ(popup, Popup());
  EXPECT_EQ(15.0, plug.GetParam(kRate)->Value());  // scrolling chooses nothing
}

TEST_F(EditorKit, LeftClickOnAnotherKnobClosesTheListAndStartsItsDrag) {
  Knob(kMode, 60, 119);
  Knob(kAmount, 150, 119);
  Click(60, 120, Right());
  ASSERT_NE(nullptr, Popup());
  IMouseMod left = Left();
  graphics->OnMouseDown(150, 150, &left);
  EXPECT_EQ(nullptr, Popup());
  graphics->OnMouseDrag(150, 150 - 144, &left);
  graphics->OnMouseUp(150, 6, &left);
  EXPECT_NEAR(0.5, Normalized(kAmount), 1e-9);
}

TEST_F(EditorKit, RightClickOnANumberOpensTheTextEntry) {
  Knob(kLevel, 60, 119);
  Click(60, 120, Right());
  EXPECT_EQ(nullptr, Popup());
  IControl* entry = graphics->GetTextEntry();
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(60, (entry->GetRECT()->L + entry->GetRECT()->R) / 2);
  graphics->OnKeyDown(0, "2");
  graphics->OnKeyDown(0, "5");
  graphics->OnKeyDown(13, "");
  EXPECT_EQ(nullptr, graphics->GetTextEntry());
  EXPECT_EQ(25.0, plug.GetParam(kLevel)->Value());
  Click(60, 120, Right());
  graphics->OnKeyDown(0, "x");  // no number: the value stays
  graphics->OnKeyDown(13, "");
  EXPECT_EQ(25.0, plug.GetParam(kLevel)->Value());
}

// The press picks the button it lands on, whatever was hovered before it: without any move, after
// the hover left (a window manager's grab), and over another button than the hovered one.
TEST_F(EditorKit, RadioButtonsPickTheSegmentUnderThePress) {
  IBitmap strip = bitmaps.Make(90, 13, 3);
  IRadioButtons* radio = new IRadioButtons(&plug, kMode, 10, 20, &strip, false, 0.2f);
  graphics->AttachControl(radio);
  Click(55, 25, Right());
  EXPECT_EQ(0.0, plug.GetParam(kMode)->Value());
  Click(55, 25, Left());  // no movement yet
  EXPECT_EQ(0.5, radio->GetValue());
  EXPECT_EQ(3.0, plug.GetParam(kMode)->Value());  // 0.5 of the 7 entries
  int start, end;
  radio->SelectedSegment(&start, &end);
  EXPECT_EQ(30, start);
  EXPECT_EQ(60, end);
  Move(100, 25);  // the far edge belongs to the last button
  EXPECT_EQ(2, radio->Hovered());
  graphics->OnMouseOut();
  EXPECT_EQ(-1, radio->Hovered());
  Click(100, 25, Left());
  EXPECT_EQ(6.0, plug.GetParam(kMode)->Value());
  Move(15, 25);
  EXPECT_EQ(0, radio->Hovered());
  Click(55, 25, Left());
  EXPECT_EQ(3.0, plug.GetParam(kMode)->Value());

  IBitmap column = bitmaps.Make(78, 85, 5);
  IRadioButtons* vertical = new IRadioButtons(&plug, kMode, 200, 20, &column, true, 0.2f);
  graphics->AttachControl(vertical);
  Click(230, 20 + 17 * 4 + 3, Left());  // the fifth button
  EXPECT_EQ(1.0, vertical->GetValue());
}

TEST_F(EditorKit, DropDownListWritesItsChoiceAtTheNextDraw) {
  IBitmap closed = bitmaps.Make(72, 48, 4), list = bitmaps.Make(72, 120, 4);
  IDropDown* drop = new IDropDown(&plug, kMode, 20, 40, &closed, &list, 1, 0);
  graphics->AttachControl(drop);
  EXPECT_EQ(IRECT(20, 39, 92, 53), *drop->GetRECT());
  Click(30, 45, Left());
  ASSERT_TRUE(drop->IsOpen());
  IDropDownChild* child = drop->Child();
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(IRECT(20, 52, 92, 172), *child->GetRECT());
  Click(30, 52 + 45, Left());
  EXPECT_TRUE(child->IsHidden());
  EXPECT_NEAR(1.0 / 3.0, drop->GetValue(), 1e-6);
  EXPECT_EQ(0.0, plug.GetParam(kMode)->Value());  // not yet sent
  graphics->DrawScreen();
  EXPECT_FALSE(drop->IsOpen());
  EXPECT_NEAR(2.0, plug.GetParam(kMode)->Value(), 1e-6);  // 1/3 of 0..6
  // A value the host sets is shown, not sent back as an edit.
  int automations = CountHostRequests(audioMasterAutomate, kMode);
  plug.GetParam(kMode)->Set(5);
  graphics->SetParameterFromPlug(kMode, 5.0, false);
  graphics->DrawScreen();
  EXPECT_EQ(automations, CountHostRequests(audioMasterAutomate, kMode));
  EXPECT_NEAR(5.0 / 6.0, drop->GetValue(), 1e-9);

  struct Placement {
    int placement, x, y;
  } placements[] = {{0, 20, 52}, {1, 92 - 40, 52}, {2, 20, 39 - 120 + 1}, {3, 92 - 40, 39 - 120 + 1}, {4, 36, 52}};
  for (const Placement& p : placements) {
    IBitmap narrow = bitmaps.Make(40, 120, 4);
    IDropDown other(&plug, kMode, 20, 40, &closed, &narrow, 1, p.placement);
    int x, y;
    other.ListPosition(&x, &y);
    EXPECT_EQ(p.x, x) << p.placement;
    EXPECT_EQ(p.y, y) << p.placement;
  }
}

TEST_F(EditorKit, HoldButtonIsOneOnlyWhileHeld) {
  IBitmap b = bitmaps.Make(15, 15);
  graphics->AttachControl(new IButtonHold(&plug, kLong, 100, 100, &b));
  IMouseMod left = Left(), right = Right();
  graphics->OnMouseDown(105, 105, &left);
  EXPECT_EQ(1.0, plug.GetParam(kLong)->Value());
  graphics->OnMouseUp(150, 150, &left);  // released outside: still released
  EXPECT_EQ(0.0, plug.GetParam(kLong)->Value());
  int automations = CountHostRequests(audioMasterAutomate, kLong);
  graphics->OnMouseDown(105, 105, &right);
  EXPECT_EQ(0.0, plug.GetParam(kLong)->Value());
  EXPECT_EQ(automations + 1, CountHostRequests(audioMasterAutomate, kLong));
  graphics->OnMouseUp(105, 105, &right);
}

TEST_F(EditorKit, VerticalSliderGeometryAndPresses) {
  IBitmap handle = bitmaps.Make(14, 31);
  IText text(16);
  IColor fill(255, 66, 110, 200);
  ISlider* slider =
      new ISlider(&plug, kAmount, IRECT(387 - 300, 91, 427 - 300, 203), &handle, &text, &fill, 96, 3, false, 7, false, 0.0f);
  graphics->AttachControl(slider);
  EXPECT_EQ(65, slider->Span());
  EXPECT_EQ(IRECT(100, 91, 114, 187), slider->TrackRect());
  struct Case {
    double value;
    int handleTop;
    IRECT bar;
  } cases[] = {{1.0, 91, IRECT(106, 106, 108, 180)}, {0.0, 156, IRECT(106, 171, 108, 180)}};
  for (const Case& c : cases) {
    plug.GetParam(kAmount)->SetNormalized(c.value);
    graphics->RefreshParamControls();
    EXPECT_EQ(c.handleTop, slider->HandleRect().T) << c.value;
    IRECT bar;
    ASSERT_TRUE(slider->BarRect(&bar));
    EXPECT_EQ(c.bar, bar) << c.value;
  }
  Click(107, 91, Left());  // the track's very top clamps to 1
  EXPECT_EQ(1.0, Normalized(kAmount));
  Click(107, 195, Left());  // the text strip below the track
  EXPECT_EQ(1.0, Normalized(kAmount));
  IMouseMod left = Left();
  graphics->OnMouseDown(107, 130, &left);
  EXPECT_NEAR(1.0 - (130 - 91 - 15.5) / 65.0, Normalized(kAmount), 1e-9);
  graphics->OnMouseDrag(107, 300, &left);
  EXPECT_EQ(0.0, Normalized(kAmount));
  graphics->OnMouseUp(107, 300, &left);
}

TEST_F(EditorKit, HorizontalBarsFromTheStartOrTheMiddle) {
  IBitmap handle = bitmaps.Make(20, 10);
  IText text(12);
  IColor fill(255, 1, 2, 3);
  ISlider bipolar(&plug, kAmount, IRECT(0, 0, 120, 30), &handle, &text, &fill, 100, 4, true, 0, true, 0.0f);
  EXPECT_EQ(IRECT(10, 0, 110, 10), bipolar.TrackRect());
  EXPECT_EQ(80, bipolar.Span());
  IRECT bar;
  bipolar.SetValueFromUserInput(0.5);
  ASSERT_TRUE(bipolar.BarRect(&bar));
  EXPECT_EQ(0, bar.W());
  bipolar.SetValueFromUserInput(0.25);
  ASSERT_TRUE(bipolar.BarRect(&bar));
  EXPECT_EQ(IRECT(40, 3, 60, 7), bar);  // from the handle's centre to the middle
  ISlider plain(&plug, kAmount, IRECT(0, 0, 120, 30), &handle, &text, &fill, 100, 4, true, 12, false, 0.0f);
  plain.SetValueFromUserInput(0.0);
  EXPECT_FALSE(plain.BarRect(&bar));  // the handle's centre is before the bar offset
  plain.SetValueFromUserInput(1.0);
  ASSERT_TRUE(plain.BarRect(&bar));
  EXPECT_EQ(IRECT(22, 3, 100, 7), bar);
}

TEST_F(EditorKit, URLOpenerGetsTheAddressAsOneArgument) {
  char dir[] = "/tmp/editor-url-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string script = std::string(dir) + "/opener", out = std::string(dir) + "/args";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$1\" > '%s'\n", out.c_str());
  fclose(f);
  chmod(script.c_str(), 0755);
  graphics->SetURLOpener(script.c_str());
  graphics->AttachControl(new IURLOpen(&plug, IRECT(0, 0, 50, 20)));
  Click(10, 10, Right());  // any button
  // The opener runs on its own: its output is waited for until both lines are there.
  char line1[64] = {0}, line2[256] = {0};
  for (int i = 0; i < 3000 && !line2[0]; ++i) {
    if (i > 0) usleep(10000);
    line1[0] = line2[0] = 0;
    FILE* args = fopen(out.c_str(), "r");
    if (!args) continue;
    if (fgets(line1, sizeof(line1), args) && fgets(line2, sizeof(line2), args) && !strchr(line2, '\n')) line2[0] = 0;
    fclose(args);
  }
  EXPECT_STREQ("1\n", line1);
  EXPECT_STREQ("https://www.kestrova.com/Test Plug; rm -rf x\n", line2);
  EXPECT_STREQ("", graphics->LastMessage());

  graphics->SetURLOpener("/nonexistent/opener");
  Click(10, 10, Left());
  EXPECT_STREQ("Cannot open url. Check your default browser.", graphics->LastMessage());
  graphics->DrawScreen(true);
  Click(150, 290, Left());  // the next press takes the message away
  EXPECT_STREQ("", graphics->LastMessage());

  graphics->SetURLOpener("false");  // starts, but finds no browser
  Click(10, 10, Left());
  for (int i = 0; i < 3000 && !graphics->LastMessage()[0]; ++i) {  // the opener's end is waited for
    usleep(10000);
    graphics->OnIdle();
  }
  EXPECT_STREQ("Cannot open url. Check your default browser.", graphics->LastMessage());
  remove(out.c_str());
  remove(script.c_str());
  rmdir(dir);
}

// Host threads show values by walking the control list under the instance lock; the editor's
// thread adds and removes its list and text entry only under that lock, so a walk never
// meets a control that is being deleted.
TEST_F(EditorKit, ControlListChangesWaitForTheInstanceLock) {
  Knob(kRate, 60, 119);
  const int closed = graphics->NControls();
  struct Case {
    const char* what;
    int x, y;
    bool right;
    int countAfter;
  } cases[] = {{"the list opens", 60, 120, true, closed + 1}, {"the list closes", 190, 290, false, closed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = graphics->NControls();
    std::atomic<bool> done(false);
    plug.GetMutex()->Enter();  // a host thread in the middle of showing a value
    std::thread editorThread([&] {
      Click(c.x, c.y, c.right ? Right() : Left());
      done = true;
    });
    usleep(100000);
    EXPECT_FALSE(done);
    EXPECT_EQ(before, graphics->NControls());
    plug.GetMutex()->Leave();
    editorThread.join();
    EXPECT_EQ(c.countAfter, graphics->NControls());
  }
}

// Automation, a typed value or a restored state may come from any host thread while the editor
// draws on its own: that thread only records the value, and the controls show it from the
// editor's next drawing. On the editor's own thread they show it at once.
TEST_F(EditorKit, ValuesSetOnAnotherThreadReachTheControlsAtTheNextDrawing) {
  IKnobRotVal* knob = Knob(kAmount, 60, 119);
  AEffect* effect = plug.GetAEffect();
  char typed[] = "0.4";
  struct Case {
    const char* what;
    std::function<void()> set;
    double expected;
  } cases[] = {
      {"automation", [&] { effect->setParameter(effect, kAmount, 0.75f); }, 0.75},
      {"a typed value", [&] { effect->dispatcher(effect, effString2Parameter, kAmount, 0, typed, 0.0f); }, 0.4},
      {"a restored state",
       [&] {
         IMutexLock lock(plug.GetMutex());
         plug.GetParam(kAmount)->Set(0.2);
         graphics->RefreshParamControls();
       },
       0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double shown = knob->GetValue();
    std::thread hostThread(c.set);
    hostThread.join();
    EXPECT_NEAR(c.expected, Normalized(kAmount), 1e-6);
    EXPECT_EQ(shown, knob->GetValue());  // the other thread left the control alone
    graphics->OnIdle();
    EXPECT_NEAR(c.expected, knob->GetValue(), 1e-6);
  }
  effect->setParameter(effect, kAmount, 0.5f);
  EXPECT_NEAR(0.5, knob->GetValue(), 1e-6);
}

// A headless editor whose window work is a step the test supplies, where the X11 backend builds or
// tears down its window; the window's first drawing follows, as there.
class WindowWorkEditor : public IGraphics {
 public:
  using IGraphics::IGraphics;
  bool OpenWindow(void*) override {
    windowWork();
    mWindowOpen = true;
    DrawScreen(true);
    return true;
  }
  void CloseWindow() override {
    windowWork();
    IGraphics::CloseWindow();
  }
  std::function<void()> windowWork = [] {};
};

// A control that only shows its parameter's value (drawn as nothing).
class ValueControl : public IControl {
 public:
  ValueControl(IPlugBase* plug, int paramIdx) : IControl(plug, IRECT(10, 10, 50, 50), paramIdx) {}
  bool Draw(IGraphics*) override { return true; }
};

// While the GUI thread builds or tears down the editor's window, the host's audio thread and its
// automation on another thread go on: neither waits for that work. The automation's thread (here
// the one that made the editor, the editor's thread until the open) only flags the controls, which
// belong to the GUI thread from the open on, and the window's first drawing shows the value.
TEST(EditorWindowWork, ProcessAndAutomationGoOnWhileTheWindowIsBuiltOrTornDown) {
  const std::chrono::milliseconds kPatience(10000);  // only reached when a call is held up
  EditorTestPlug plug;
  WindowWorkEditor* editor = new WindowWorkEditor(&plug, 200, 300);
  plug.AttachEditor(editor);
  ValueControl* control = new ValueControl(&plug, kAmount);
  editor->AttachControl(control);
  AEffect* effect = plug.GetAEffect();
  ProcessLoop audio(effect);
  int parent = 1;

  struct Case {
    const char* what;
    VstInt32 opcode;
    float automation;
    bool shownByTheWindow;  // the open's first drawing shows the automation's value
  } cases[] = {{"open", effEditOpen, 0.75f, true}, {"close", effEditClose, 0.25f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, automationDone = false;
    bool processWentOn = false, automationWentOn = false;
    editor->windowWork = [&] {
      processWentOn = audio.CallReturnsWithin(kPatience);
      std::unique_lock<std::mutex> hold(lock);
      inside = true;
      changed.notify_all();
      automationWentOn = changed.wait_for(hold, kPatience, [&] { return automationDone; });
    };
    std::thread gui([&] { EXPECT_EQ(1, effect->dispatcher(effect, c.opcode, 0, 0, &parent, 0.0f)); });
    {
      std::unique_lock<std::mutex> hold(lock);
      ASSERT_TRUE(changed.wait_for(hold, 2 * kPatience, [&] { return inside; }));
    }
    const double shown = control->GetValue();
    effect->setParameter(effect, kAmount, c.automation);
    EXPECT_EQ(shown, control->GetValue());  // the automation's thread left the control alone
    {
      std::lock_guard<std::mutex> hold(lock);
      automationDone = true;
    }
    changed.notify_all();
    gui.join();
    EXPECT_TRUE(processWentOn) << "a process call waited for the window work";
    EXPECT_TRUE(automationWentOn) << "the automation waited for the window work";
    if (c.shownByTheWindow) {
      EXPECT_NEAR(c.automation, control->GetValue(), 1e-6);
    }
  }
  editor->windowWork = [] {};
}

}  // namespace
