// The three editors opened from their tracks' editor buttons in the real program, on a private
// display with a window manager (openbox) whose click-to-focus grab comes before every press: each
// kind of control pressed, dragged or typed into where a user would, the value read back from the
// newest history state; and the host's shortcuts typed with the pointer over a view.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GuiProgram.h"
#include "PrivateDisplay.h"

namespace {

const char* const kTrackNames[] = {"Wendrel", "Caskoro", "Lumetto"};  // the Full Chain template's tracks

// A value of track `track`'s block in a project text ("pmf3", "preset"); NAN when missing.
double TrackValue(const std::string& project, int track, const std::string& key) {
  std::istringstream lines(project);
  bool inTrack = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 9, "track_id=") == 0) inTrack = atoi(line.c_str() + 9) == track;
    if (inTrack && line.compare(0, key.size() + 1, key + "=") == 0) return atof(line.c_str() + key.size() + 1);
  }
  return NAN;
}

// The newest child window of `top`'s tree with the given size: the plug-in's own view.
Window FindViewOfSize(Display* display, Window top, int width, int height) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, top, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = count; i-- > 0 && !found;) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.width == width &&
        attributes.height == height && attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = FindViewOfSize(display, children[i], width, height);
    }
  }
  if (children) XFree(children);
  return found;
}

// Viewable override-redirect windows on the root: open menus and lists.
int OpenPopups(Display* display) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  int popups = 0;
  for (unsigned i = 0; i < count; i++) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
        attributes.map_state == IsViewable)
      popups++;
  }
  if (children) XFree(children);
  return popups;
}

// xdotool actions with "%w" standing for the view's window id.
void Drive(Window view, std::string actions) {
  const std::string id = std::to_string(view);
  for (size_t at = actions.find("%w"); at != std::string::npos; at = actions.find("%w", at + id.size()))
    actions.replace(at, 2, id);
  RunChecked("xdotool " + actions);
}

std::string ClickAction(int x, int y, int button = 1) {
  return "mousemove --window %w " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button);
}

// One motion between press and release: the plug-in reports the value it ends on in one change.
std::string DragAction(int x, int y, int dy) {
  return "mousemove --window %w " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove --window %w " +
         std::to_string(x) + " " + std::to_string(y + dy) + " mouseup 1";
}

// The expected value: exact within 0.01, or only a move of at least 0.03 in one direction (lists
// behind a knob, whose steps depend on the parameter's range).
struct Expectation {
  enum Kind { kNear, kHigher, kLower } kind;
  double value;
};
Expectation Near(double value) { return {Expectation::kNear, value}; }
Expectation Higher() { return {Expectation::kHigher, 0}; }
Expectation Lower() { return {Expectation::kLower, 0}; }

struct ControlCase {
  const char* what;
  int track;
  int param;
  std::vector<std::string> steps;  // xdotool actions in the editor view's pixels
  Expectation expected;
};

// True when the keyboard's focus is `window` or a window inside it.
bool FocusInside(Display* display, Window window) {
  Window at = 0;
  int revert = 0;
  XGetInputFocus(display, &at, &revert);
  while (at > PointerRoot && at != window) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, at, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    at = parent == root ? 0 : parent;
  }
  return at == window;
}

class EditorsOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesktop(true)); }
  void StartDesktop(bool window_manager) {
    desktop.reset(new PrivateDisplay(1600, 1000, window_manager));
    ASSERT_TRUE(desktop->ready) << desktop->error;
    display = desktop->display;
    GuiProgramOptions options;
    options.folder_prefix = "sonorel-editors-desktop";
    options.copy_whole_install = true;
    options.history_folder = true;
    program.reset(new GuiProgram(options));
  }
  void TearDown() override {
    program.reset();
    desktop.reset();
  }

  // Starts the program on the Full Chain template; the screen point of the drawing area's top left.
  void StartOnFullChain(int* left, int* top) {
    program->Start({program->folder + "/Templates/Full Chain.snrl"});
    ASSERT_TRUE(program->WaitFor("trace: first paint", 30000)) << program->Log();
    mainWindow = WaitForClient(display, "Sonorel", 20000);
    ASSERT_NE(mainWindow, 0u) << program->Log();
    // The drawing area fills the window below the menu bar; the last size the program was told.
    int drawingWidth = 0, drawingHeight = 0;
    ASSERT_TRUE(WaitUntil([&] {
      const std::string log = program->Log();
      const size_t at = log.rfind("trace: window size ");
      if (at == std::string::npos ||
          sscanf(log.c_str() + at, "trace: window size %dx%d", &drawingWidth, &drawingHeight) != 2)
        return false;
      const ScreenRect client = ClientRectOf(display, mainWindow);
      return client.width == drawingWidth && client.height > drawingHeight;
    })) << program->Log();
    const ScreenRect client = ClientRectOf(display, mainWindow);
    *left = client.x;
    *top = client.y + client.height - drawingHeight;
  }

  // Presses the editor button of tile `track` and waits for the editor's window and its view.
  Window OpenEditor(int left, int top, int track, int width, int height) {
    const int tileLeft = left + 2 + track * (207 + 2), tileTop = top + 2;
    ClickAt(tileLeft + 121, tileTop + 36, 0);
    const Window editor = WaitForClient(display, kTrackNames[track], 20000);
    EXPECT_NE(editor, 0u) << kTrackNames[track] << "'s editor window\n" << program->Log();
    if (!editor) return 0;
    Window view = 0;
    EXPECT_TRUE(WaitUntil([&] { return (view = FindViewOfSize(display, editor, width, height)) != 0; }, 20000))
        << kTrackNames[track] << "'s view of " << width << " x " << height;
    return view;
  }

  size_t TimerTicks() const {
    const std::string log = program->Log();
    size_t count = 0;
    for (size_t at = log.find("trace: timer tick"); at != std::string::npos; at = log.find("trace: timer tick", at + 1))
      count++;
    return count;
  }

  // The program keeps one history state for a plug-in's reports within 24 timer ticks of each
  // other; a step waits until that many ticks passed since the report of the step before (three
  // tick traces, 24 ticks apart: at least 49 ticks, so the editor may be late with that report),
  // so the report it causes is written.
  void WaitForAFreshHistoryReport() {
    const size_t ticks = TimerTicks();
    ASSERT_TRUE(WaitUntil([&] { return TimerTicks() >= ticks + 3; }, 20000)) << program->Log();
  }

  // The commands the program ran for shortcuts, in order.
  std::vector<int> ShortcutCommands() const {
    const std::string log = program->Log();
    const std::string mark = "trace: shortcut command ";
    std::vector<int> commands;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
      commands.push_back(atoi(log.c_str() + at + mark.size()));
    return commands;
  }

  double Value(int track, int param) {
    return TrackValue(program->NewestState(), track, "pmf" + std::to_string(param));
  }

  // Runs the gesture and waits for the newest history state to hold the expected value.
  void Check(Window view, const ControlCase& c) {
    SCOPED_TRACE(c.what);
    const double before = Value(c.track, c.param);
    ASSERT_FALSE(std::isnan(before)) << program->NewestState();
    for (const std::string& step : c.steps) {
      ASSERT_NO_FATAL_FAILURE(WaitForAFreshHistoryReport());
      Drive(view, step);
    }
    auto holds = [&] {
      const double now = Value(c.track, c.param);
      switch (c.expected.kind) {
        case Expectation::kNear: return fabs(now - c.expected.value) <= 0.01;
        case Expectation::kHigher: return now >= before + 0.03;
        case Expectation::kLower: return now <= before - 0.03;
      }
      return false;
    };
    EXPECT_TRUE(WaitUntil(holds, 10000)) << c.what << ": parameter " << c.param << " of " << kTrackNames[c.track]
                                         << " was " << before << ", is " << Value(c.track, c.param) << "\n"
                                         << program->Log();
  }

  std::unique_ptr<PrivateDisplay> desktop;
  Display* display = nullptr;
  std::unique_ptr<GuiProgram> program;
  Window mainWindow = 0;
};

TEST_F(EditorsOnADesktop, EveryControlKindTakesTheUsersPressWhereItLands) {
  int left = 0, top = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnFullChain(&left, &top));

  // Wendrel (Full Chain: Filter Type HP, Mix 100 %, LFO Target last, Wave 0.2, Rate 0.333).
  const Window wendrel = OpenEditor(left, top, 0, 395, 248);
  ASSERT_NE(wendrel, 0u);
  const ControlCase wendrelCases[] = {
      {"filter type strip, middle button", 0, 0, {ClickAction(136, 118)}, Near(0.5)},
      {"filter type strip, first button", 0, 0, {ClickAction(106, 118)}, Near(0.0)},
      // 28 pixels down on a knob 56 high at gearing 4.
      {"mix knob dragged down", 0, 3, {DragAction(164, 174, 28)}, Near(1.0 - 28.0 / 56.0 / 4.0)},
      {"wave frame knob dragged up", 0, 5, {DragAction(231, 174, -26)}, Higher()},
      // The list opens under the closed box (y 125), four rows of 12 pixels.
      {"LFO target drop-down, second row", 0, 4, {ClickAction(300, 118), ClickAction(300, 143)},
       Near(1.0 / 3.0)},
      // A right click on the rate knob opens its list of 28 over the knob, rows of 21 pixels from
      // y 95, scrolled to show items 6 to 13 around the current 9.
      {"rate list, second row", 0, 6, {ClickAction(287, 180, 3), ClickAction(287, 126)}, Near(7.0 / 27.0)},
      {"typed mix value", 0, 3, {ClickAction(164, 174, 3), "type --delay 30 42", "key Return"}, Near(0.42)},
  };
  for (const ControlCase& c : wendrelCases) Check(wendrel, c);
  // The momentary reset button: its press reaches the plug-in as a new history state, and the
  // state ends with the button up again once the release has reached it too.
  {
    SCOPED_TRACE("reset button");
    ASSERT_NO_FATAL_FAILURE(WaitForAFreshHistoryReport());
    auto historyNumber = [&] {
      const std::string state = program->NewestState();
      const size_t at = state.find("history=");
      return at == std::string::npos ? -1 : atoi(state.c_str() + at + 8);
    };
    const int before = historyNumber();
    Drive(wendrel, ClickAction(362, 94));
    EXPECT_TRUE(WaitUntil([&] { return historyNumber() > before && Value(0, 8) == 0.0; }, 10000))
        << program->NewestState();
  }

  // Caskoro (Ping Pong 0.5, Dry 0.8, Delay Rate 0.375).
  const Window caskoro = OpenEditor(left, top, 1, 500, 234);
  ASSERT_NE(caskoro, 0u);
  const ControlCase caskoroCases[] = {
      // Five buttons of 17 pixels from y 94.
      {"ping pong column, first button", 1, 1, {ClickAction(167, 102)}, Near(0.0)},
      {"ping pong column, last button", 1, 1, {ClickAction(167, 170)}, Near(1.0)},
      // The handle's centre on the track maps to 1 - (y - 106 - 0.5) / 65.
      {"dry slider pressed low", 1, 4, {ClickAction(407, 158)}, Near(1.0 - (158 - 106 - 0.5) / 65.0)},
      {"delay rate knob dragged down", 1, 0, {DragAction(85, 137, 30)}, Lower()},
  };
  for (const ControlCase& c : caskoroCases) Check(caskoro, c);

  // Lumetto (Pan Width 0.8, Wave 0.25).
  const Window lumetto = OpenEditor(left, top, 2, 336, 288);
  ASSERT_NE(lumetto, 0u);
  const ControlCase lumettoCases[] = {
      {"pan width knob dragged down", 2, 3, {DragAction(132, 219, 30)}, Lower()},
      {"wave frame knob dragged up", 2, 1, {DragAction(132, 119, -30)}, Higher()},
  };
  for (const ControlCase& c : lumettoCases) Check(lumetto, c);

  // The host's program list above the editor: opened with a click, the next program chosen with the keys.
  {
    SCOPED_TRACE("program list");
    ASSERT_EQ(TrackValue(program->NewestState(), 2, "preset"), 0.0) << program->NewestState();
    const Window editor = WaitForClient(display, kTrackNames[2], 0);
    ASSERT_NE(editor, 0u);
    const int popups = OpenPopups(display);
    RunChecked("xdotool mousemove --window " + std::to_string(editor) + " 100 15 click 1");
    ASSERT_TRUE(WaitUntil([&] { return OpenPopups(display) > popups; })) << "the list opens";
    RunChecked("xdotool key Down Return");
    EXPECT_TRUE(WaitUntil([&] { return TrackValue(program->NewestState(), 2, "preset") == 1.0; }))
        << program->NewestState();
  }
  Screenshot("editors-desktop.png");
  program->Stop();  // the edits left the project modified: Quit would ask to save it
}

// The host's shortcuts typed while the pointer rests over one of our views, with a window manager
// (the editor's top level has the focus) and on a bare display (the keys go to the window under
// the pointer); the view's text entry keeps the keys it uses while it is open and hands on the others.
class KeysOverAnEditorView : public EditorsOnADesktop, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDesktop(GetParam())); }
};

TEST_P(KeysOverAnEditorView, ReachTheHostsShortcutsWhileTheTextEntryKeepsItsOwn) {
  int left = 0, top = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnFullChain(&left, &top));
  const Window wendrel = OpenEditor(left, top, 0, 395, 248);
  ASSERT_NE(wendrel, 0u);
  const std::string rest = "mousemove --window %w 20 20";  // over the title, where no control is
  auto shortcutsReach = [&](const char* keys, size_t count) {
    RunChecked(std::string("xdotool key ") + keys);
    return WaitUntil([&] { return ShortcutCommands().size() >= count; }, 20000);
  };
  Drive(wendrel, rest);
  EXPECT_TRUE(shortcutsReach("space", 1)) << "Play\n" << program->Log();
  EXPECT_TRUE(shortcutsReach("space", 2)) << "Pause\n" << program->Log();

  // The mix knob's entry takes Space too: "4 2" reads as 4 %.
  ASSERT_NO_FATAL_FAILURE(WaitForAFreshHistoryReport());
  Drive(wendrel, ClickAction(164, 174, 3));
  ASSERT_TRUE(WaitUntil([&] { return FocusInside(display, wendrel); })) << "the open entry has the focus";
  Drive(wendrel, "key --delay 30 4 space 2 Return");
  EXPECT_TRUE(WaitUntil([&] { return fabs(Value(0, 3) - 0.04) <= 0.001; }))
      << "mix is " << Value(0, 3) << "\n" << program->NewestState();

  // A key the open entry does not use is the host's: Ctrl+S saves, and the entry neither closes
  // nor takes it as text ("3" then "7" reads as 37 %).
  ASSERT_NO_FATAL_FAILURE(WaitForAFreshHistoryReport());
  Drive(wendrel, ClickAction(164, 174, 3));
  ASSERT_TRUE(WaitUntil([&] { return FocusInside(display, wendrel); })) << "the open entry has the focus";
  Drive(wendrel, "key 3");
  EXPECT_TRUE(shortcutsReach("ctrl+s", 3)) << "Save with the entry open\n" << program->Log();
  const Window dialog = WaitForClient(display, "Save a Sonorel Project File!", 20000);
  ASSERT_NE(dialog, 0u) << program->Log();
  RunChecked("xdotool windowfocus --sync " + std::to_string(dialog) + " key Escape");
  ASSERT_TRUE(WaitUntil([&] { return WaitForClient(display, "Save a Sonorel Project File!", 0) == 0; }))
      << "the dialog is gone";
  Drive(wendrel, ClickAction(184, 194));  // on the entry, over the knob's middle, where a user goes back to it
  ASSERT_TRUE(WaitUntil([&] { return FocusInside(display, wendrel); })) << "the entry has the focus again";
  Drive(wendrel, "key --delay 30 7 Return");
  EXPECT_TRUE(WaitUntil([&] { return fabs(Value(0, 3) - 0.37) <= 0.001; }))
      << "mix is " << Value(0, 3) << "\n" << program->NewestState();

  // Closed, the entry leaves the keys to the host again.
  Drive(wendrel, rest);
  EXPECT_TRUE(shortcutsReach("space", 4)) << "Play after the entry\n" << program->Log();
  EXPECT_TRUE(shortcutsReach("ctrl+s", 5)) << "Save after the entry\n" << program->Log();
  EXPECT_NE(WaitForClient(display, "Save a Sonorel Project File!", 20000), 0u) << program->Log();
  EXPECT_EQ(ShortcutCommands(), (std::vector<int>{10, 11, 3, 10, 3})) << "Play, Pause, Save, Play, Save";
  Screenshot(GetParam() ? "keys-over-editor-openbox.png" : "keys-over-editor-bare.png");
  program->Stop();  // the edit left the project modified and the save dialog is open
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeysOverAnEditorView, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& desktopInfo) {
                           return desktopInfo.param ? "UnderOpenbox" : "WithoutWindowManager";
                         });

}  // namespace
