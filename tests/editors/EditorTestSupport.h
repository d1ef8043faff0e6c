// Shared pieces of the editor tests: a recording host callback, an effect's editor fixture, layout
// checks (controls in place, panel borders left whole), and PNG output.
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "IGraphics.h"
#include "IPlugBase.h"
#include "Lice.h"
#include "Vst2.h"

// What the plug-ins told the host: opcode, index and value of each request.
struct EditorHostRecord {
  VstInt32 opcode;
  VstInt32 index;
  float opt;
};

inline std::vector<EditorHostRecord>& EditorHostLog() {
  static std::vector<EditorHostRecord> log;
  return log;
}

inline VstIntPtr VSTCALLBACK EditorTestHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
    EditorHostLog().push_back({opcode, index, opt});
  return 0;
}

inline int CountHostRequests(VstInt32 opcode, VstInt32 index) {
  int n = 0;
  for (const EditorHostRecord& r : EditorHostLog()) n += (r.opcode == opcode && r.index == index) ? 1 : 0;
  return n;
}

// Writes the editor's bitmap to build*/tests/screenshots/<name>.png; answers the path.
inline std::string WriteEditorScreenshot(IGraphics* graphics, const char* name) {
  mkdir("screenshots", 0755);
  std::string path = std::string("screenshots/") + name + ".png";
  LICE_WritePNG(path.c_str(), graphics->GetDrawBitmap());
  return path;
}

// A pixel of the editor's bitmap.
inline LICE_pixel EditorPixel(IGraphics* graphics, int x, int y) { return LICE_GetPixel(graphics->GetDrawBitmap(), x, y); }

// An effect built by the plug-in itself on the recording host, with its editor in `graphics`.
template <typename Plug>
class PlugEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EditorHostLog().clear();
    graphics = dynamic_cast<IGraphics*>(plug.GetEditor());
    ASSERT_NE(nullptr, graphics);
  }
  Plug plug{IPlugInstanceInfo{EditorTestHost}};
  IGraphics* graphics = nullptr;
};

// Where the layout puts a control: its index, the parameter it shows (-1: none) and its rectangle.
struct ControlPlace {
  int index, param;
  IRECT rect;
};

// Each listed control checked for its parameter and rectangle.
template <size_t N>
void ExpectControlPlaces(IGraphics* graphics, const ControlPlace (&places)[N]) {
  for (const ControlPlace& l : places) {
    IControl* c = graphics->GetControl(l.index);
    EXPECT_EQ(l.param, c->ParamIdx()) << l.index;
    const IRECT* r = c->GetRECT();
    EXPECT_EQ(l.rect, *r) << l.index << ": " << r->L << "," << r->T << "," << r->R << "," << r->B;
  }
}

// The panel borders of the editor's background, found in the artwork's picture of the panels
// alone (every pixel of the panels' border colour), must show unchanged in the editor: no caption
// of the background and no control, at any value of any parameter, is drawn over them. A failure
// names the first covered pixel; the editor at its defaults is kept as <effect>-default.png.
template <typename Plug>
void ExpectPanelBordersLeftWhole(Plug& plug, IGraphics* graphics, const char* panelsPng, const char* shotName) {
  const LICE_pixel kBorder = LICE_RGBA(0x14, 0x16, 0x18, 255);
  LICE_IBitmap* panels = LICE_LoadPNG(panelsPng);
  ASSERT_NE(nullptr, panels) << panelsPng;
  ASSERT_EQ(graphics->Width(), panels->getWidth());
  ASSERT_EQ(graphics->Height(), panels->getHeight());
  std::vector<std::pair<int, int>> border;
  for (int y = 0; y < panels->getHeight(); ++y)
    for (int x = 0; x < panels->getWidth(); ++x)
      if ((LICE_GetPixel(panels, x, y) | 0xFF000000u) == kBorder) border.push_back({x, y});
  delete panels;
  ASSERT_GT(border.size(), 400u) << "no panels found in " << panelsPng;

  int states = 0;
  auto check = [&](const char* what) {
    graphics->DrawScreen(true);
    ++states;
    for (const auto& p : border) {
      const LICE_pixel shown = EditorPixel(graphics, p.first, p.second) | 0xFF000000u;
      if (shown != kBorder) {
        WriteEditorScreenshot(graphics, shotName);
        ADD_FAILURE() << what << ": the panel border at (" << p.first << ", " << p.second << ") is covered; see "
                      << "screenshots/" << shotName << ".png";
        return false;
      }
    }
    return true;
  };
  if (!check("default values")) return;
  std::string defaultShot = shotName;
  defaultShot = defaultShot.substr(0, defaultShot.find('-')) + "-default";
  WriteEditorScreenshot(graphics, defaultShot.c_str());  // the editor as it first opens
  // Each parameter through its range (list parameters through every entry), the others at their
  // defaults: the value texts take their widest forms somewhere on the way.
  for (int i = 0; i < plug.NParams(); ++i) {
    IParam* param = plug.GetParam(i);
    const double start = param->GetNormalized();
    for (int k = 0; k <= 40; ++k) {
      const double v = k / 40.0;
      param->SetNormalized(v);
      plug.OnParamChange(i);
      graphics->SetParameterFromPlug(i, v, true);
      char what[64];
      snprintf(what, sizeof(what), "parameter %d at %.3f", i, v);
      if (!check(what)) return;
    }
    param->SetNormalized(start);
    plug.OnParamChange(i);
    graphics->SetParameterFromPlug(i, start, true);
  }
  EXPECT_GT(states, 40);
}
