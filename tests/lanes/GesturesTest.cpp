// Gestures that must not get stuck: a held press against repaints from other places, and the keys
// of an open edit box against the shortcut table.
#include <functional>
#include <thread>

#include "APIwin.h"
#include "LanesFixture.h"

namespace {

EnvCtl* VolumeLane() { return static_cast<EnvCtl*>(App->Lanes[2].control); }

RECT LaneZeroArea() {
  Rect& r = App->Lanes[0].control->rect;
  r.MakeValid();
  return RECT{r.effLeft, r.effTop, r.effRight, r.effBottom};
}

// What the message loop of WinMain does with every message that is ready now.
void RunLoopOnce() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    RunShortcut(&msg);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Child dialogs that a shortcut opened, each ended by a timer from inside its own modal loop.
int dialogs_opened = 0;
HWND last_dialog = nullptr;
void EndOpenedDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (ChildDialogWindow && ChildDialogWindow != last_dialog && IsWindow(ChildDialogWindow)) {
    last_dialog = ChildDialogWindow;
    dialogs_opened++;
    EndDialog(ChildDialogWindow, 0);
  }
}

}  // namespace

// A point drag on the volume lane while lane 0 is repainted from elsewhere with its item: the timer
// showing the audio thread's transport-end notice, and the export worker at its start and end. The
// release still ends the drag on the lane, and a later press on empty lane space moves nothing.
TEST_F(LanesTest, AHeldDragKeepsItsLaneWhileLaneZeroIsRepaintedFromElsewhere) {
  Timeline()->envTool = kEnvToolMove;  // move points
  struct Interruption {
    const char* name;
    std::function<void()> run;
  } interruptions[] = {
      {"the transport's end",
       [] {
         App->TransportEndedNotice = true;
         App->ApplyAudioNotices();
       }},
      {"the export's repaint, from its worker",
       [] {
         const RECT area = LaneZeroArea();
         std::thread worker([&] { App->RedrawRect(&area, MaxTracks); });
         worker.join();
         WinGuiTestPump();
       }},
  };
  EnvCtl* volume = VolumeLane();
  for (const Interruption& c : interruptions) {
    SCOPED_TRACE(c.name);
    const int x = volume->PointX(2) + 5, y = volume->PointY(2) + 5;
    App->DispatchMouse(x, y, 0);
    ASSERT_EQ(volume->draggedPoint, 2);
    App->DispatchMouse(x + 40, y + 20, 2);
    c.run();
    EXPECT_EQ(App->HotItem, MaxTracks + 2) << "the held press keeps its control";
    App->DispatchMouse(x + 40, y + 20, 1);
    EXPECT_EQ(volume->draggedPoint, -1) << "the release reached the lane";
    EXPECT_EQ(Status(), "point position changed");
    const float time = volume->points[2].time, value = volume->points[2].value;

    // A press and drag on empty lane space: no point follows, no change is posted.
    ClearStatus();
    volume->rect.MakeValid();
    const int empty_x = volume->rect.effLeft + volume->rect.Width() / 2, empty_y = volume->rect.effBottom - 4;
    App->DispatchMouse(empty_x, empty_y, 0);
    App->DispatchMouse(empty_x + 60, empty_y - 20, 2);
    App->DispatchMouse(empty_x + 60, empty_y - 20, 1);
    EXPECT_EQ(volume->points[2].time, time);
    EXPECT_EQ(volume->points[2].value, value);
    EXPECT_NE(Status(), "point position changed");
  }

  // With no press held, the repaint's item still becomes the hot item.
  const RECT area = LaneZeroArea();
  App->RedrawRect(&area, MaxTracks);
  EXPECT_EQ(App->HotItem, MaxTracks);
}

// Ctrl and a letter typed into an open box are the box's editing keys (Ctrl+A selects its text): no
// command runs. Space still plays and pauses, and Enter commits the box.
TEST_F(LanesTest, ShortcutsLeaveTheKeysOfAnOpenEditBoxToIt) {
  const int32_t b = WindowHeight - 22;
  EnvCtl* volume = VolumeLane();
  struct Box {
    const char* name;
    std::function<HWND()> open;
  } boxes[] = {
      {"duration",
       [&] {
         Click(300, b - 20);
         return Timeline()->durationEdit;
       }},
      {"volume",
       [&] {
         Click(WindowWidth - 70, b - 12);
         return Timeline()->volumeEdit;
       }},
      {"point value",
       [&] {
         Timeline()->envTool = kEnvToolValue;
         Click(volume->PointX(2) + 5, volume->PointY(2) + 5);
         return volume->editBox;
       }},
      {"point time",
       [&] {
         Timeline()->envTool = kEnvToolValue;
         App->DispatchMouse(volume->PointX(2) + 5, volume->PointY(2) + 5, 4);
         App->DispatchMouse(volume->PointX(2) + 5, volume->PointY(2) + 5, 1);
         return volume->editBox;
       }},
  };
  // About, Export and Settings open pages; New closes the project; Open and Save (on a project
  // without a file) ask for one; Undo, Redo, First and Last go through the history.
  const int keys[] = {'A', 'E', 'T', 'N', 'O', 'S', 'Z', 'Y', 'F', 'L'};
  const UINT_PTR guard = SetTimer(nullptr, 0, 1, EndOpenedDialog);
  ASSERT_NE(guard, 0u);
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    HWND edit = box.open();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(IsWindowVisible(edit));
    const int32_t open_item = App->OpenItem;
    ASSERT_GE(open_item, MaxTracks);
    SetFocus(edit);
    ClearStatus();
    const size_t file_dialogs = WinGuiTestFileDialogs().size();
    for (int key : keys) {
      WinGuiTestKey(edit, key, true);
      RunLoopOnce();
      EXPECT_EQ(dialogs_opened, 0) << "Ctrl+" << (char)key;
      EXPECT_EQ(WinGuiTestFileDialogs().size(), file_dialogs) << "Ctrl+" << (char)key;
      EXPECT_EQ(Status(), "") << "Ctrl+" << (char)key;
      EXPECT_EQ(App->OpenItem, open_item) << "the box stays open after Ctrl+" << (char)key;
      dialogs_opened = 0;
    }
    // Space plays, and pauses again, from every window.
    WinGuiTestKey(edit, VK_SPACE, false);
    RunLoopOnce();
    EXPECT_TRUE(App->Playing);
    WinGuiTestKey(edit, VK_SPACE, false);
    RunLoopOnce();
    EXPECT_FALSE(App->Playing);
    // Enter commits the box, which closes it.
    WinGuiTestKey(edit, VK_RETURN, false);
    RunLoopOnce();
    EXPECT_EQ(App->OpenItem, -1);
  }
  KillTimer(nullptr, guard);
}
