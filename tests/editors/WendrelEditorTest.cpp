// Wendrel's editor built by the plug-in itself: layout, version, the LFO display, a list choice,
// images decoded only when drawn, and a rendered screenshot.
#include <gtest/gtest.h>

#include <cstring>

#include "EditorTestSupport.h"
#include "IDeferredBitmap.h"
#include "IKnobRotVal.h"
#include "PromptPopup.h"
#include "Wendrel.h"
#include "WendrelEditor.h"

namespace {

// Drives the plug-in's own editor without a window or a host: the tests send mouse events, set
// parameters or write the LFO display record, redraw, then read back controls, pixels and
// parameter values. Each test works on `plug` and `graphics` from the base fixture, new for that
// test, so nothing drawn or decoded in one carries over to the next. Display() casts away const so
// that a test can stand in for the processing as the record's writer. What it writes reaches the
// pixels only at the next DrawScreen.
class WendrelEditor : public PlugEditorTest<CLS_WENDREL> {
 protected:
  // The display record the processing writes; the editor reads it.
  LfoDisplay* Display() { return const_cast<LfoDisplay*>(&plug.Dsp().display); }
};

TEST_F(WendrelEditor, ControlsSitWhereTheLayoutPutsThem) {
  EXPECT_EQ(395, graphics->Width());
  EXPECT_EQ(248, graphics->Height());
  // Each row holds a control's index, its parameter (-1 for none) and its rectangle. Indices
  // follow the order in which controls are attached, and other tests here rely on them, such as 12
  // for the LFO display.
  const ControlPlace layout[] = {
      {0, -1, IRECT(0, 0, 395, 248)},       {1, -1, IRECT(223, 7, 261, 25)},       {2, -1, IRECT(71, 7, 263, 54)},
      {3, 0, IRECT(100, 112, 172, 125)},    {4, 1, IRECT(22, 154, 82, 210)},       {5, 2, IRECT(88, 154, 128, 210)},
      {6, 3, IRECT(144, 154, 184, 210)},    {7, 4, IRECT(271, 112, 343, 126)},     {8, 8, IRECT(355, 87, 370, 102)},
      {9, 5, IRECT(201, 158, 261, 210)},    {10, 6, IRECT(267, 154, 307, 210)},    {11, 7, IRECT(323, 154, 363, 210)},
      {12, -1, IRECT(0, 211, 395, 217)},    {13, -1, IRECT(0, 211, 395, 217)},
  };
  // Stops the test on a wrong count, before controls are fetched by index and cast without a
  // check.
  ASSERT_EQ(14, graphics->NControls());
  ExpectControlPlaces(graphics, layout);
  EXPECT_STREQ("v1.3", static_cast<ITextControl*>(graphics->GetControl(1))->GetText());
  EXPECT_TRUE(graphics->GetControl(12)->IsHidden());  // until the LFO has a target
}

TEST_F(WendrelEditor, KnobsShowValuesWithTheirLabels) {
  const struct {
    int param;
    const char* text;
  } texts[] = {{1, "20Hz"}, {2, "20%"}, {3, "100%"}, {5, "Sine"}, {6, "2/1"}, {7, "90%"}};
  for (const auto& t : texts) {
    char text[160];
    KnobValueText(plug.GetParam(t.param), true, text, sizeof(text));
    EXPECT_STREQ(t.text, text) << t.param;
  }
}

TEST_F(WendrelEditor, LfoDisplayMarksThePositionAlongItsRange) {
  // The marker travels 150 pixels, from 208 to 358. Halfway, (500 - 100) / 800 = 0.5, which gives
  // 208 + 75 = 283.
  EXPECT_EQ(208, WendrelGraph::MarkerX(100.0f, 100.0f, 900.0f));
  EXPECT_EQ(358, WendrelGraph::MarkerX(900.0f, 100.0f, 900.0f));
  EXPECT_EQ(283, WendrelGraph::MarkerX(500.0f, 100.0f, 900.0f));

  graphics->DrawScreen(true);
  // Reference colours taken while the display is hidden, just right of the marker's two end
  // positions, 208 and 358.
  LICE_pixel hidden = EditorPixel(graphics, 210, 214), hiddenEnd = EditorPixel(graphics, 360, 214);
  LfoDisplay* d = Display();
  d->visible = true;
  // An empty range, where hi - lo is zero: the marker is expected at the left end.
  d->lo = d->hi = 5.0;
  graphics->DrawScreen();  // the display is redrawn on every refresh
  EXPECT_FALSE(graphics->GetControl(12)->IsHidden());
  LICE_pixel red = EditorPixel(graphics, 210, 214);
  EXPECT_NE(hidden, red);
  EXPECT_GT(LICE_GETR(red), LICE_GETG(red) + 60);
  // With the value at hi the marker moves to 358, so the left pixel must return to its hidden
  // colour: the old marker may leave no trace.
  d->lo = 0.0, d->hi = 1.0, d->value = 1.0;
  graphics->DrawScreen();
  EXPECT_EQ(hidden, EditorPixel(graphics, 210, 214));
  EXPECT_NE(hiddenEnd, EditorPixel(graphics, 360, 214));
  d->visible = false;
  graphics->DrawScreen();
  EXPECT_EQ(hiddenEnd, EditorPixel(graphics, 360, 214));
}

TEST_F(WendrelEditor, RateListChoiceReachesThePlugIn) {
  IMouseMod right(false, true), left(true);
  // This point lies inside control 10 (267 to 307 across, 154 to 210 down), the knob of parameter
  // 6.
  graphics->OnMouseDown(287, 170, &right);
  graphics->OnMouseUp(287, 170, &right);
  ASSERT_TRUE(graphics->PromptPopupIsOpen());
  PromptPopup* popup = static_cast<PromptPopup*>(graphics->mPromptPopup);
  EXPECT_EQ(28, popup->ItemCount());
  EXPECT_EQ(15, popup->Selected());
  graphics->DrawScreen();
  WriteEditorScreenshot(graphics, "wendrel-rate-list");
  // A copy of the rectangle, since the popup closes during the click that uses it.
  const IRECT r = *popup->GetRECT();
  EXPECT_EQ(12, popup->FirstVisible());
  // Five pixels below the top edge is the first visible row. The list is scrolled to item 12, so
  // the click must store 12.0.
  graphics->OnMouseOver(r.L + 20, r.T + 5, &left);
  graphics->OnMouseDown(r.L + 20, r.T + 5, &left);
  graphics->OnMouseUp(r.L + 20, r.T + 5, &left);
  EXPECT_FALSE(graphics->PromptPopupIsOpen());
  EXPECT_EQ(12.0, plug.GetParam(kWendrelLfoRate)->Value());
}

TEST_F(WendrelEditor, PartialRedrawsMatchAFullRedraw) {
  graphics->DrawScreen(true);
  LfoDisplay* d = Display();
  struct Step {
    int param;
    double normalized;
    bool lfoVisible;
    // The first three hover points lie on the control of the parameter being set; the last, (5,
    // 5), is on bare background, so the hover leaves the controls.
    int hoverX, hoverY;
  } steps[] = {{1, 0.7, false, 52, 170}, {6, 0.2, true, 287, 170}, {0, 1.0, true, 150, 118}, {4, 1.0, true, 5, 5}};
  LICE_MemBitmap partial(395, 248);
  for (const Step& s : steps) {
    graphics->SetParameterFromPlug(s.param, s.normalized, true);
    plug.GetParam(s.param)->SetNormalized(s.normalized);
    d->visible = s.lfoVisible, d->lo = 0.0, d->hi = 1.0, d->value = s.normalized;
    IMouseMod none;
    graphics->OnMouseOver(s.hoverX, s.hoverY, &none);
    ASSERT_TRUE(graphics->DrawScreen());
    EXPECT_NE(IRECT(0, 0, 395, 248), graphics->GetLastDrawnRect()) << s.param;  // only a part was redrawn
    // The copy must come before the full redraw, which paints into the same draw bitmap. That
    // redraw is also the clean start for the next step.
    LICE_Blit(&partial, graphics->GetDrawBitmap(), 0, 0, 1.0f, LICE_BLIT_MODE_COPY);
    graphics->DrawScreen(true);
    // Differences are counted over the whole picture, so a failure tells how much of it is stale.
    int differing = 0;
    for (int y = 0; y < 248; ++y)
      for (int x = 0; x < 395; ++x) differing += LICE_GetPixel(&partial, x, y) != EditorPixel(graphics, x, y);
    EXPECT_EQ(0, differing) << "after setting parameter " << s.param;
  }
}

// The pixels of `part` equal columns [x, x + width) of `whole`.
bool SamePixels(LICE_IBitmap* part, LICE_IBitmap* whole, int x) {
  if (part->getHeight() != whole->getHeight()) return false;
  // Compared row by row because the two bitmaps may have different row spans. x plus the part's
  // width must stay within a row of `whole`.
  for (int y = 0; y < part->getHeight(); ++y)
    if (std::memcmp(part->getBits() + y * part->getRowSpan(), whole->getBits() + y * whole->getRowSpan() + x,
                    sizeof(LICE_pixel) * (size_t)part->getWidth()) != 0)
      return false;
  return true;
}

// An editor that is never drawn decodes none of its images (an instance stays small); drawing
// decodes what it shows, pixel for pixel what decoding at creation gave, split knobs included.
TEST_F(WendrelEditor, ImagesAreDecodedWhenFirstDrawn) {
  // Image 101, the knob, is missing here because the editor splits it; its left half is checked
  // separately below.
  const struct {
    int id;
    const char* name;
    bool shown;  // drawn by a full redraw (not the open list, not the released button)
  } images[] = {{100, "img/bg.png", true},       {102, "img/wave.png", true},    {103, "img/flt_tp.png", true},
                {104, "img/lfo1_tg.png", true},  {105, "img/lfo1_tg_.png", false}, {106, "img/reset.png", false},
                {107, "img/mask.png", true}};
  std::vector<IDeferredBitmap*> deferred;
  for (const auto& image : images) {
    // This must return the editor's own bitmap object, not a fresh one: the test later expects the
    // editor's drawing to have decoded it.
    IDeferredBitmap* bitmap = dynamic_cast<IDeferredBitmap*>(graphics->LoadIBitmap(image.id, image.name).mData);
    ASSERT_NE(nullptr, bitmap) << image.name;
    EXPECT_FALSE(bitmap->IsDecoded()) << image.name;
    deferred.push_back(bitmap);
  }
  IDeferredBitmap* knobLeft = dynamic_cast<IDeferredBitmap*>(graphics->FindSplitBitmap(-2));
  ASSERT_NE(nullptr, knobLeft);
  EXPECT_FALSE(knobLeft->IsDecoded());

  graphics->DrawScreen(true);
  for (size_t i = 0; i < deferred.size(); ++i) {
    SCOPED_TRACE(images[i].name);
    // Checked before the pixels are compared, because that comparison reads the bits of the two
    // undrawn images too, and they must then hold the right picture.
    EXPECT_EQ(images[i].shown, deferred[i]->IsDecoded());
    LICE_IBitmap* eager = LICE_LoadPNGFromResource(nullptr, images[i].id);
    ASSERT_NE(nullptr, eager);
    EXPECT_EQ(eager->getWidth(), deferred[i]->getWidth());
    EXPECT_TRUE(SamePixels(deferred[i], eager, 0));
    delete eager;
  }
  EXPECT_TRUE(knobLeft->IsDecoded());
  LICE_IBitmap* knob = LICE_LoadPNGFromResource(nullptr, 101);
  ASSERT_NE(nullptr, knob);
  EXPECT_EQ(knob->getWidth() / 2, knobLeft->getWidth());
  EXPECT_TRUE(SamePixels(knobLeft, knob, 0));
  delete knob;
}

TEST_F(WendrelEditor, RendersIntoAScreenshot) {
  plug.GetParam(kWendrelLfoTarget)->Set(kWendrelTargetFreq);  // an LFO target, so the display shows
  plug.OnParamChange(kWendrelLfoTarget);
  graphics->RefreshParamControls();
  LfoDisplay* d = Display();
  // Written after the parameter change and the refresh, as the last step before drawing. A value
  // of 0.4 puts the marker near 208 + 0.4 * 150 = 268.
  d->visible = true, d->lo = 0.0, d->hi = 1.0, d->value = 0.4;
  graphics->DrawScreen(true);
  std::string path = WriteEditorScreenshot(graphics, "wendrel");
  // The background image, not the cleared black, is what the editor shows.
  EXPECT_NE(LICE_RGBA(0, 0, 0, 255), EditorPixel(graphics, 5, 240));
  // Both sampled points lie outside every control but the full-size control 0.
  EXPECT_NE(LICE_RGBA(0, 0, 0, 255), EditorPixel(graphics, 300, 60));
}

TEST_F(WendrelEditor, CaptionsAndControlsLeaveThePanelBordersWhole) {
  ExpectPanelBordersLeftWhole(plug, graphics, SONOREL_PANELS_PNG, "wendrel-border-covered");
}

}  // namespace
