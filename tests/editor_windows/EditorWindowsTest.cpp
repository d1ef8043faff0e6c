// Editor windows on the headless layer: class per slot, program list, editor host, idle timer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "App.h"
#include "Controls.h"
#include "EditorWindows.h"
#include "WinGuiTesting.h"

namespace {

struct Request {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  void* ptr;
};

// A scripted plug-in: programs with names, an editor rectangle, and every request recorded.
struct ScriptedPlugin {
  AEffect effect;
  ERect rect;
  bool indexedNames = true;
  bool handsOutRect = true;
  ERect openRect = {0, 0, 0, 0};  // when set, the rectangle the editor has once it is open
  int current = 0;
  std::vector<Request> requests;

  ScriptedPlugin(int programs, int width, int height) {
    memset(&effect, 0, sizeof(effect));
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatch;
    effect.numPrograms = programs;
    effect.flags = effFlagsHasEditor;
    effect.object = this;
    rect = {10, 20, (int16_t)(10 + height), (int16_t)(20 + width)};
  }
  static VstIntPtr Dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    ScriptedPlugin* p = (ScriptedPlugin*)e->object;
    p->requests.push_back({opcode, index, value, ptr});
    switch (opcode) {
      case effGetEffectName: strcpy((char*)ptr, "Scripted Synth"); return 1;
      case effEditGetRect: *(ERect**)ptr = p->handsOutRect ? &p->rect : nullptr; return 1;
      case effGetProgramNameIndexed:
        if (!p->indexedNames) return 0;
        snprintf((char*)ptr, 24, "Preset %d", index);
        return 1;
      case effEditOpen:
        if (p->openRect.right > 0) p->rect = p->openRect;
        return 1;
      case effSetProgram: p->current = (int)value; return 0;
      case effGetProgramName: snprintf((char*)ptr, 24, "Walked %d", p->current); return 0;
    }
    return 0;
  }
  int Count(VstInt32 opcode) const {
    int n = 0;
    for (const Request& r : requests) n += r.opcode == opcode;
    return n;
  }
  std::vector<VstInt32> Opcodes() const {
    std::vector<VstInt32> out;
    for (const Request& r : requests) out.push_back(r.opcode);
    return out;
  }
};

// Lane 1 stand-in: keeps the status posts.
struct PostLog : BaseCtl {
  PostLog() : BaseCtl(kMaxTracks + 1, MakeRect(0, 0, 10, 10)) {}
  void PostAction(const char* text, bool changes) override { posts.push_back(std::string(text) + (changes ? "+" : "")); }
  std::vector<std::string> posts;
};

class EditorWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A first run's settings would register the file association: keep it in a scratch folder.
    char folder[] = "/tmp/sonorel-editor-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    scratch_ = folder;
    setenv("XDG_DATA_HOME", scratch_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch_.c_str(), 1);
    ASSERT_TRUE(WinGuiInitHeadless());
    InitApp();
    WinGuiTestPumpUntil([] { return WarningJobsOpen() == 0; }, 60000);  // the settings warning
    WinGuiTestClearBoxes();
    log_ = new PostLog();
    App->Lanes[1].control = log_;
    App->Lanes[1].used = true;
    App->LaneCount = 2;
    WinGuiTestSetCursor(300, 200);
  }
  void TearDown() override {
    for (int slot = 0; slot < kMaxTracks; ++slot) {
      DestroyPluginEditorWindow(slot);
      App->Slots[slot].effect = nullptr;
      delete App->Slots[slot].tile;
      App->Slots[slot].tile = nullptr;
    }
    App->Lanes[1].control = nullptr;
    App->Lanes[1].used = false;
    App->LaneCount = 0;
    delete log_;
    DestroyApp();
    WinGuiShutdown();
    std::string command = "rm -rf '" + scratch_ + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << command;
  }
  void PutTrack(int slot, ScriptedPlugin* plugin, int program) {
    App->Slots[slot].effect = plugin ? &plugin->effect : nullptr;
    App->Slots[slot].program = program;
    App->Slots[slot].tile = new Control(slot, MakeRect(0, 0, 207, 86));
    App->Slots[slot].tile->editorShown = true;
  }
  static HWND List(HWND window) { return GetDlgItem(window, 0); }
  static HWND Host(HWND window) { return GetDlgItem(window, -1); }
  static std::vector<std::string> ListTexts(HWND list) {
    std::vector<std::string> texts;
    const int count = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
      char text[64] = {0};
      SendMessageA(list, CB_GETLBTEXT, i, (LPARAM)text);
      texts.push_back(text);
    }
    return texts;
  }
  static RECT ChildRect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT origin = {0, 0};
    ClientToScreen(GetParent(child), &origin);
    return {r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  }
  int IdlesOver(ScriptedPlugin& plugin, unsigned ms) {
    const int before = plugin.Count(effEditIdle);
    for (unsigned t = 0; t < ms; t += 5) {
      WinGuiTestAdvanceTime(5);
      WinGuiTestPump();
    }
    return plugin.Count(effEditIdle) - before;
  }

  std::string scratch_;
  PostLog* log_ = nullptr;
};

TEST_F(EditorWindowsTest, WindowIsLaidOutFromTheEditorRectangleAndProgramCount) {
  struct Case {
    int programs, width, height, program;
    int dropHeight;
  } cases[] = {
      {15, 395, 248, 4, 278},  // min(16 * 30, 248 + 30)
      {2, 300, 200, 1, 90},    // min(3 * 30, 230)
      {0, 120, 40, 0, 30},
  };
  int slot = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programs);
    ScriptedPlugin plugin(c.programs, c.width, c.height);
    PutTrack(slot, &plugin, c.program);
    ShowPluginEditorWindow(slot);

    char name[8];
    snprintf(name, sizeof(name), "%d", slot);
    HWND window = FindWindowA(name, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(FindPluginEditorWindow(slot), window);
    EXPECT_TRUE(IsWindowVisible(window));
    char title[64];
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "Scripted Synth");
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, c.width);
    EXPECT_EQ(client.bottom - client.top, c.height + 30);
    RECT placed;
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, 316);  // cursor + 16: the tile has no saved place
    EXPECT_EQ(placed.top, 216);

    HWND list = List(window);
    ASSERT_NE(list, nullptr);
    RECT lr = ChildRect(list);
    EXPECT_EQ(lr.left, 2);
    EXPECT_EQ(lr.top, 2);
    EXPECT_EQ(lr.right - lr.left, c.width - 6);
    EXPECT_EQ(lr.bottom - lr.top, c.dropHeight);
    EXPECT_EQ(SendMessageA(list, WM_GETFONT, 0, 0), (LRESULT)App->Font);
    std::vector<std::string> expected;
    for (int i = 0; i < c.programs; ++i) expected.push_back("Preset " + std::to_string(i));
    EXPECT_EQ(ListTexts(list), expected);
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), c.programs ? c.program : CB_ERR);

    HWND host = Host(window);
    ASSERT_NE(host, nullptr);
    RECT hr = ChildRect(host);
    EXPECT_EQ(hr.left, 0);
    EXPECT_EQ(hr.top, 30);
    EXPECT_EQ(hr.right - hr.left, c.width);
    EXPECT_EQ(hr.bottom - hr.top, c.height);

    // Name, rectangle, the names, then the editor opened in the host and idled once, and the
    // rectangle asked again (an editor may learn its size only once open).
    std::vector<VstInt32> order = {effGetEffectName, effEditGetRect};
    for (int i = 0; i < c.programs; ++i) order.push_back(effGetProgramNameIndexed);
    order.push_back(effEditOpen);
    order.push_back(effEditIdle);
    order.push_back(effEditGetRect);
    EXPECT_EQ(plugin.Opcodes(), order);
    EXPECT_EQ(plugin.Count(effSetProgram), 0);
    DestroyPluginEditorWindow(slot);
    delete App->Slots[slot].tile;
    App->Slots[slot].tile = nullptr;
    ++slot;
  }
}

// An editor that answers 0 x 0 until it is open, then asks the host for other sizes: the window,
// the program list and the editor host follow each size, and the window keeps its place.
TEST_F(EditorWindowsTest, TheWindowFollowsTheSizeTheEditorHasOnceOpenAndAsksFor) {
  ScriptedPlugin plugin(15, 0, 0);
  plugin.openRect = {0, 0, 314, 601};
  PutTrack(4, &plugin, 0);
  ShowPluginEditorWindow(4);
  HWND window = FindPluginEditorWindow(4);
  ASSERT_NE(window, nullptr);
  RECT placed;
  GetWindowRect(window, &placed);
  struct Layout {
    int client_w, client_h, list_w, drop_h, host_w, host_h;
  };
  auto layout = [&] {
    RECT client, list, host;
    GetClientRect(window, &client);
    list = ChildRect(List(window));
    host = ChildRect(Host(window));
    return Layout{client.right, client.bottom, list.right - list.left, list.bottom - list.top,
                  host.right - host.left, host.bottom - host.top};
  };
  auto expect = [&](int w, int h) {
    const Layout now = layout();
    EXPECT_EQ(now.client_w, w);
    EXPECT_EQ(now.client_h, h + 30);
    EXPECT_EQ(now.list_w, w - 6);
    EXPECT_EQ(now.drop_h, std::min(16 * 30, h + 30));
    EXPECT_EQ(now.host_w, w);
    EXPECT_EQ(now.host_h, h);
    RECT at;
    GetWindowRect(window, &at);
    EXPECT_EQ(at.left, placed.left);
    EXPECT_EQ(at.top, placed.top);
  };
  {
    SCOPED_TRACE("the size once open");
    expect(601, 314);
  }

  struct Ask {
    int width;
    VstIntPtr height;
    VstIntPtr answer;
    int w, h;  // the editor size afterwards
  };
  const Ask asks[] = {
      {700, 400, 1, 700, 400},
      {320, 120, 1, 320, 120},
      {0, 200, 0, 320, 120},       // no width: refused, nothing changes
      {300, -5, 0, 320, 120},
      {300, (VstIntPtr)1 << 40, 0, 320, 120},  // would wrap to a small height
      {100000, 200, 0, 320, 120},
  };
  for (const Ask& a : asks) {
    SCOPED_TRACE(std::to_string(a.width) + " x " + std::to_string((long long)a.height));
    EXPECT_EQ(HostCallback(&plugin.effect, audioMasterSizeWindow, a.width, a.height, nullptr, 0.0f), a.answer);
    WinGuiTestPump();
    expect(a.w, a.h);
  }
  // An instance without an editor window gets no.
  ScriptedPlugin other(1, 100, 100);
  EXPECT_EQ(HostCallback(&other.effect, audioMasterSizeWindow, 200, 200, nullptr, 0.0f), 0);
}

TEST_F(EditorWindowsTest, NamesAreWalkedWhenNotIndexedAndThePluginIsLeftOnTheSlotProgram) {
  ScriptedPlugin plugin(3, 200, 100);
  plugin.indexedNames = false;
  PutTrack(0, &plugin, 1);
  App->Slots[0].tile->editorX = 40;
  App->Slots[0].tile->editorY = 60;
  ShowPluginEditorWindow(0);
  HWND window = FindPluginEditorWindow(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ListTexts(List(window)), (std::vector<std::string>{"Walked 0", "Walked 1", "Walked 2"}));
  EXPECT_EQ(SendMessageA(List(window), CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(plugin.current, 1);
  EXPECT_EQ(plugin.Count(effSetProgram), 4);
  RECT placed;
  GetWindowRect(window, &placed);
  EXPECT_EQ(placed.left, 40);  // the saved place
  EXPECT_EQ(placed.top, 60);
}

// A window that would leave the work area (1920 x 1040 of the headless desktop) is moved the least
// distance inside it, from the cursor or from a saved place; one that fits stays where it was put.
TEST_F(EditorWindowsTest, WindowsThatWouldLeaveTheScreenAreMovedInsideIt) {
  struct Case {
    int cursorX, cursorY, savedX, savedY;  // saved -1: none
    int width, height;                     // editor; the window is 30 pixels taller
    int left, top;
  } cases[] = {
      {300, 200, -1, -1, 395, 248, 316, 216},                          // fits: cursor + 16
      {1900, 1030, -1, -1, 395, 248, 1920 - 395, 1040 - 278},          // the bottom-right corner
      {100, 1000, -1, -1, 200, 100, 116, 1040 - 130},                  // the bottom edge only
      {1800, 20, -1, -1, 300, 100, 1920 - 300, 36},                    // the right edge only
      {300, 200, 1700, 900, 395, 248, 1920 - 395, 1040 - 278},         // a place saved on a larger screen
      {300, 200, 40, 60, 395, 248, 40, 60},                            // a saved place that fits
      {300, 200, -1, -1, 2000, 1100, 0, 0},                            // larger than the screen: its corner
  };
  int slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cursorX << "," << c.cursorY << " saved " << c.savedX << "," << c.savedY);
    WinGuiTestSetCursor(c.cursorX, c.cursorY);
    ScriptedPlugin plugin(2, c.width, c.height);
    PutTrack(slot, &plugin, 0);
    App->Slots[slot].tile->editorX = c.savedX;
    App->Slots[slot].tile->editorY = c.savedY;
    ShowPluginEditorWindow(slot);
    HWND window = FindPluginEditorWindow(slot);
    ASSERT_NE(window, nullptr);
    RECT placed;
    GetWindowRect(window, &placed);
    EXPECT_EQ(placed.left, c.left);
    EXPECT_EQ(placed.top, c.top);
    EXPECT_EQ(placed.bottom - placed.top, c.height + 30);
    DestroyPluginEditorWindow(slot);
    delete App->Slots[slot].tile;
    App->Slots[slot].tile = nullptr;
    App->Slots[slot].effect = nullptr;
    ++slot;
  }
}

TEST_F(EditorWindowsTest, ChoosingAProgramSendsItOnceAndPostsAChange) {
  ScriptedPlugin plugin(4, 200, 100);
  PutTrack(2, &plugin, 0);
  ShowPluginEditorWindow(2);
  HWND list = List(FindPluginEditorWindow(2));
  ASSERT_NE(list, nullptr);
  plugin.requests.clear();

  WinGuiTestChooseItem(list, 3);
  ASSERT_EQ(plugin.Count(effSetProgram), 1);
  EXPECT_EQ(plugin.current, 3);
  EXPECT_EQ(App->Slots[2].program, 3);
  EXPECT_EQ(log_->posts, std::vector<std::string>{"the preset has been changed+"});

  // The program already shown: nothing is sent or posted.
  WinGuiTestChooseItem(list, 3);
  EXPECT_EQ(plugin.Count(effSetProgram), 1);
  EXPECT_EQ(log_->posts.size(), 1u);
}

TEST_F(EditorWindowsTest, CloseHidesAndStopsTheIdleTimerShowBringsBothBack) {
  ScriptedPlugin plugin(1, 200, 100);
  PutTrack(7, &plugin, 0);
  ShowPluginEditorWindow(7);
  HWND window = FindPluginEditorWindow(7);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(IdlesOver(plugin, 100), 5);  // every 20 ms

  // A move by the user is kept across hiding.
  SetWindowPos(window, HWND_TOP, 500, 400, 0, 0, SWP_NOSIZE);
  WinGuiTestClose(window);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(App->Slots[7].tile->editorShown);
  EXPECT_EQ(log_->posts, std::vector<std::string>{"close track graphic+"});
  EXPECT_EQ(IdlesOver(plugin, 100), 0);

  plugin.requests.clear();
  ShowPluginEditorWindow(7);
  EXPECT_EQ(FindPluginEditorWindow(7), window);  // the same window, not a new one
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(plugin.Count(effEditOpen), 0);
  RECT placed;
  GetWindowRect(window, &placed);
  EXPECT_EQ(placed.left, 500);
  EXPECT_EQ(placed.top, 400);
  EXPECT_EQ(IdlesOver(plugin, 100), 5);

  // The tile's button hides without stopping the timer.
  HidePluginEditorWindow(7);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(IdlesOver(plugin, 100), 5);
}

TEST_F(EditorWindowsTest, DestroyUnregistersTheClassSoTheSlotCanBeUsedAgain) {
  ScriptedPlugin plugin(1, 200, 100);
  PutTrack(3, &plugin, 0);
  HWND first = OpenPluginEditorWindow(3);
  ASSERT_NE(first, nullptr);
  WNDCLASSA info;
  EXPECT_TRUE(GetClassInfoA(InstanceHandle, "3", &info));
  EXPECT_EQ(info.style, (UINT)CS_DBLCLKS);

  // A second open while the class is registered makes nothing.
  EXPECT_EQ(OpenPluginEditorWindow(3), nullptr);
  EXPECT_EQ(plugin.Count(effEditOpen), 1);

  DestroyPluginEditorWindow(3);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(FindPluginEditorWindow(3), nullptr);
  EXPECT_FALSE(GetClassInfoA(InstanceHandle, "3", &info));
  EXPECT_EQ(IdlesOver(plugin, 60), 0);
  DestroyPluginEditorWindow(3);  // nothing left: nothing happens

  HWND second = OpenPluginEditorWindow(3);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(plugin.Count(effEditOpen), 2);
}

TEST_F(EditorWindowsTest, SlotsWithoutInstanceEditorOrRectangle) {
  // No instance: Show makes nothing; a window made anyway stays empty and gets no timer.
  PutTrack(9, nullptr, 0);
  ShowPluginEditorWindow(9);
  EXPECT_EQ(FindPluginEditorWindow(9), nullptr);
  HWND bare = OpenPluginEditorWindow(9);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(List(bare), nullptr);
  EXPECT_EQ(Host(bare), nullptr);
  WinGuiTestClose(bare);  // still hides
  EXPECT_FALSE(IsWindowVisible(bare));

  // A plug-in without editor flag gets no window from Show.
  ScriptedPlugin plain(2, 100, 100);
  plain.effect.flags = 0;
  PutTrack(10, &plain, 0);
  ShowPluginEditorWindow(10);
  EXPECT_EQ(FindPluginEditorWindow(10), nullptr);
  EXPECT_TRUE(plain.requests.empty());

  // A plug-in that hands out no rectangle gets an empty editor area, not a crash.
  ScriptedPlugin norect(2, 100, 100);
  norect.handsOutRect = false;
  PutTrack(11, &norect, 0);
  ShowPluginEditorWindow(11);
  HWND window = FindPluginEditorWindow(11);
  ASSERT_NE(window, nullptr);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.bottom - client.top, 30);
  EXPECT_EQ(IdlesOver(norect, 40), 2);
}

}  // namespace
