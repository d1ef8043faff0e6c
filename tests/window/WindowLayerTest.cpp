// Window layer on the headless backend: classes, message order, sizing, painting, timers, menus, boxes, dialogs.
#include <string.h>

#include <algorithm>

#include "WindowFixture.h"

// Drives the window layer through its Win32-style calls and checks what the recording procedure
// saw, what the calls returned and which pixels changed. Input, answers to boxes and file dialogs,
// and the passing of time come from the WinGuiTest helpers, so no user or display is needed.
// Answers are queued before the call that consumes them, and advanced time shows up as messages
// once a loop or pump runs. Most tests make a window, clear the recorded list, act, and then read
// the list back.
TEST_F(WindowLayer, ClassRegistersOnceAndCanReturnAfterUnregistering) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "recorder";  // names compare without case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  HWND w = MakeWindow();
  EXPECT_FALSE(UnregisterClassA("Recorder", nullptr)) << "a class in use stays";
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("Recorder", nullptr));
  EXPECT_EQ(CreateWindowExA(0, "Recorder", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_NE(RegisterClassA(&wc), 0);
}

TEST_F(WindowLayer, CreationRunsCreateThenSizeAndPaintsBeforeTheLoopWhenUpdated) {
  HWND w = MakeWindow(320, 240);
  ASSERT_NE(w, nullptr);
  // Nothing has been pumped yet, so whatever is in the list was sent from inside CreateWindowExA.
  std::vector<UINT> kinds = SeenKinds(w);
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(kinds[0], (UINT)WM_CREATE);
  EXPECT_EQ(kinds[1], (UINT)WM_SIZE);
  // The client area equals the size asked for: a headless window has no frame, and this one has no
  // menu bar.
  EXPECT_EQ(SeenOf(WM_SIZE)[0].lparam, MAKELPARAM(320, 240));

  ShowWindow(w, SW_SHOWNORMAL);
  EXPECT_TRUE(SeenOf(WM_PAINT).empty()) << "showing alone does not paint";
  UpdateWindow(w);
  auto paints = SeenOf(WM_PAINT);
  ASSERT_EQ(paints.size(), 1u) << "UpdateWindow paints at once";
  EXPECT_EQ(paints[0].paint.right, 320);
  EXPECT_EQ(paints[0].paint.bottom, 240);
  EXPECT_EQ(WinGuiTestPixel(w, 5, 5), 0xFF373737u) << "the class background erased the new window";
  UpdateWindow(w);
  EXPECT_EQ(SeenOf(WM_PAINT).size(), 1u) << "nothing left to paint";
  // The paint went straight to the procedure, so no message is left for the loop.
  EXPECT_EQ(WinGuiTestPump(), 0);
}

TEST_F(WindowLayer, ProgramResizeSendsSizeBeforeReturning) {
  HWND w = MakeWindow();
  // The last size repeats the one before it on purpose: a move that leaves the size alone must
  // send no WM_SIZE.
  struct Case {
    int width, height;
  } cases[] = {{400, 300}, {629, 426}, {100, 50}, {100, 50}};
  for (const Case& c : cases) {
    // Cleared for each case, so the count below belongs to this one MoveWindow.
    ClearSeen();
    MoveWindow(w, 5, 6, c.width, c.height, TRUE);
    auto sizes = SeenOf(WM_SIZE);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, c.width);
    EXPECT_EQ(client.bottom, c.height);
    if (!sizes.empty()) {
      EXPECT_EQ(sizes[0].lparam, MAKELPARAM(c.width, c.height));
    }
    // The loop variable is a reference into the array, so comparing addresses picks out the
    // repeated fourth case.
    EXPECT_EQ(sizes.size(), (&c == &cases[3]) ? 0u : 1u) << c.width << "x" << c.height;
  }
  RECT outer;
  GetWindowRect(w, &outer);
  EXPECT_EQ(outer.left, 5);
  EXPECT_EQ(outer.top, 6);

  // A menu bar takes its height from the client area; the outer size stays.
  ClearSeen();
  HMENU bar = CreateMenu();
  SetMenu(w, bar);
  auto sizes = SeenOf(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  // The window is still 100 by 50 from the last case. The recorded client height was read while
  // WM_SIZE was handled, so it shows that the menu bar was already counted by then.
  EXPECT_EQ(sizes[0].client_height, 50 - WinGuiTestMenuBarHeight());
  GetWindowRect(w, &outer);
  EXPECT_EQ(outer.bottom - outer.top, 50);
}

TEST_F(WindowLayer, PostedBeforePaintBeforeTimerAndQuitEndsTheLoop) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  ClearSeen();
  SetTimer(w, 7, 41, nullptr);
  // 50 ms is past the 41 ms period, so the timer is due before anything is posted. Posted
  // messages, a paint, a timer and the quit now all wait together.
  WinGuiTestAdvanceTime(50);
  RECT r = {1, 2, 3, 4};
  InvalidateRect(w, &r, FALSE);
  PostMessageA(w, WM_USER + 1, 1, 0);
  PostMessageA(w, WM_USER + 2, 2, 0);
  PostQuitMessage(3);

  std::vector<UINT> order;
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT, which ends the loop but still fills msg, so the exit code
  // can be read from it afterwards.
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    order.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(msg.message, (UINT)WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  std::vector<UINT> expected = {WM_USER + 1, WM_USER + 2};
  EXPECT_EQ(order, expected) << "quit comes once the posted messages are done";
  order.clear();
  // The quit overtook the paint and the timer, and both are still pending. This pump delivers
  // them, the paint first.
  WinGuiTestPump();
  EXPECT_EQ(SeenKinds(w).back(), (UINT)WM_TIMER) << "the timer comes after the paint";
  auto paints = SeenOf(WM_PAINT);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].paint.left, 1);
  EXPECT_EQ(paints[0].paint.bottom, 4);
}

TEST_F(WindowLayer, InvalidRegionUnitesRectanglesAndClipsToTheClientArea) {
  HWND w = MakeWindow(200, 100);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  ClearSeen();
  // The second rectangle sticks out of the 200 by 100 window and is cut to 150,50 - 200,100. Its
  // bounds with the first are 10,10 - 200,100, which is what the single paint reports.
  RECT a = {10, 10, 20, 20}, b = {150, 50, 400, 300};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  UpdateWindow(w);
  auto paints = SeenOf(WM_PAINT);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].paint.left, 10);
  EXPECT_EQ(paints[0].paint.top, 10);
  EXPECT_EQ(paints[0].paint.right, 200);
  EXPECT_EQ(paints[0].paint.bottom, 100);
  RECT outside = {300, 300, 400, 400};
  InvalidateRect(w, &outside, FALSE);
  EXPECT_EQ(WinGuiTestPump(), 0) << "nothing inside the window, nothing to paint";

  // Hidden windows keep their invalid region until they are shown.
  ShowWindow(w, SW_HIDE);
  // A null rectangle invalidates the whole client area. The pump finds nothing to do while the
  // window is hidden and exactly one paint once it is shown again.
  InvalidateRect(w, nullptr, FALSE);
  EXPECT_EQ(WinGuiTestPump(), 0);
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(WinGuiTestPump(), 1);
}

// The region keeps far-apart areas apart: a paint reaches only them, rcPaint still bounds them all.
TEST_F(WindowLayer, PaintDrawsOnlyInsideTheInvalidRectangles) {
  HWND w = MakeWindow(200, 100);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  const uint32_t before = WinGuiTestPixel(w, 100, 50);
  // Rectangles that share pixels are replaced by their bounds: 10,10 - 30,30 and 20,20 - 40,40
  // give 10,10 - 40,40. Right and bottom edges are exclusive, so two that meet at x = 20 share no
  // pixel and stay separate. The nine small ones pass the limit of eight and collapse to 0,0 -
  // 82,2.
  struct Case {
    const char* name;
    std::vector<RECT> invalidated;
    std::vector<RECT> region;  // as GetUpdateRgn gives it
  } cases[] = {
      {"two apart", {{10, 10, 20, 20}, {150, 60, 170, 80}}, {{10, 10, 20, 20}, {150, 60, 170, 80}}},
      {"meeting ones unite", {{10, 10, 30, 30}, {20, 20, 40, 40}, {150, 60, 170, 80}},
       {{10, 10, 40, 40}, {150, 60, 170, 80}}},
      {"touching edges stay apart", {{10, 10, 20, 20}, {20, 10, 30, 20}}, {{10, 10, 20, 20}, {20, 10, 30, 20}}},
      {"more than eight become their bounds",
       {{0, 0, 2, 2}, {10, 0, 12, 2}, {20, 0, 22, 2}, {30, 0, 32, 2}, {40, 0, 42, 2}, {50, 0, 52, 2},
        {60, 0, 62, 2}, {70, 0, 72, 2}, {80, 0, 82, 2}},
       {{0, 0, 82, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const RECT& r : c.invalidated) InvalidateRect(w, &r, FALSE);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Asking for the region does not validate it, so the UpdateWindow further down still has the
    // same areas to paint.
    EXPECT_EQ(GetUpdateRgn(w, region, FALSE), c.region.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
    // With no buffer GetRegionData returns the bytes needed: the header plus one RECT for each
    // rectangle. The second call fills a buffer of exactly that size.
    std::vector<char> bytes(GetRegionData(region, 0, nullptr));
    ASSERT_EQ(bytes.size(), sizeof(RGNDATAHEADER) + c.region.size() * sizeof(RECT));
    RGNDATA* data = (RGNDATA*)bytes.data();
    ASSERT_EQ(GetRegionData(region, (DWORD)bytes.size(), data), bytes.size());
    ASSERT_EQ(data->rdh.nCount, c.region.size());
    const RECT* rects = (const RECT*)data->Buffer;
    for (size_t i = 0; i < c.region.size(); i++) {
      EXPECT_EQ(rects[i].left, c.region[i].left) << i;
      EXPECT_EQ(rects[i].top, c.region[i].top) << i;
      EXPECT_EQ(rects[i].right, c.region[i].right) << i;
      EXPECT_EQ(rects[i].bottom, c.region[i].bottom) << i;
    }
    DeleteObject(region);

    ClearSeen();
    // A COLORREF holds blue in its high byte, so 0xFF0000 is blue and reads back from the window
    // as 0xFF0000FF, which is alpha, red, green, blue.
    paint_color = 0xFF0000;  // the procedure fills all of rcPaint through the paint DC
    // Painting also empties the invalid region, so the next case starts with none.
    UpdateWindow(w);
    paint_color = 0;
    auto paints = SeenOf(WM_PAINT);
    ASSERT_EQ(paints.size(), 1u);
    RECT bounds = c.region[0];
    for (const RECT& r : c.region) {
      // Grows to the union of the rectangles. The first case ends at 10,10 - 170,80, which takes
      // in the point 100,50 that must stay unpainted.
      bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top), std::max(bounds.right, r.right),
                std::max(bounds.bottom, r.bottom)};
      EXPECT_EQ(WinGuiTestPixel(w, r.left, r.top), 0xFF0000FFu);
      // Right and bottom are exclusive, so the last pixel inside is one less on each axis.
      EXPECT_EQ(WinGuiTestPixel(w, r.right - 1, r.bottom - 1), 0xFF0000FFu);
    }
    EXPECT_EQ(paints[0].paint.left, bounds.left);
    EXPECT_EQ(paints[0].paint.right, bounds.right);
    EXPECT_EQ(paints[0].paint.bottom, bounds.bottom);
  }
  EXPECT_EQ(WinGuiTestPixel(w, 100, 50), before) << "inside the bounds of two cases, outside their regions";

  // Nothing invalid: an empty region, and a paint DC that is not cut.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(w, region, FALSE), NULLREGION);
  DeleteObject(region);
}

TEST_F(WindowLayer, BackBufferCopyShowsInTheWindow) {
  HWND w = MakeWindow(64, 32);
  ShowWindow(w, SW_SHOW);
  // The source is 40 by 20 pixels in rows of 40, with one red pixel at column 5, row 3. The DC
  // draws from this vector, so the vector has to outlive it.
  std::vector<uint32_t> back(40 * 20, 0xFF1E1E20u);
  back[3 * 40 + 5] = 0xFFFF0000u;
  HDC source = WinGuiCreatePixelDC(back.data(), 40, 20, 40);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  // Copy to (10, 4); the part beyond the source is clipped.
  EXPECT_TRUE(BitBlt(dc, 10, 4, 64, 32, source, 0, 0, SRCCOPY));
  EndPaint(w, &ps);
  // Source pixel 5,3 copied with its origin at 10,4 lands on 15,7.
  EXPECT_EQ(WinGuiTestPixel(w, 10 + 5, 4 + 3), 0xFFFF0000u);
  EXPECT_EQ(WinGuiTestPixel(w, 10, 4), 0xFF1E1E20u);
  // The last source column and row land on 10 + 39 = 49 and 4 + 19 = 23; x = 50 is the first
  // column the source cannot fill.
  EXPECT_EQ(WinGuiTestPixel(w, 49, 23), 0xFF1E1E20u);
  EXPECT_NE(WinGuiTestPixel(w, 50, 23), 0xFF1E1E20u) << "source is only 40 wide";
  WinGuiDeletePixelDC(source);
}

// The platform draws the native controls, so the layer keeps pixels only for the windows the program
// draws: a combo box made as tall as a long list (65,536 rows) must not cost a surface that tall.
TEST_F(WindowLayer, OnlyWindowsTheProgramDrawsKeepASurface) {
  HWND parent = MakeWindow(400, 300);
  ShowWindow(parent, SW_SHOW);
  // The combo box is 24 * 65537 = 1,572,888 pixels tall and 197 wide. At four bytes a pixel a
  // surface for it would take about 1.2 GB, which is the cost this test guards against. The static
  // class appears twice because the owner-draw style alone decides whether it gets a surface.
  struct Case {
    const char* name;
    const char* window_class;
    DWORD style;
    int width, height;
    bool surface;
  } cases[] = {
      {"the program's own child, taller than the screen", "Recorder", 0, 120, 5000, true},
      {"owner-drawn static", "static", SS_OWNERDRAW, 50, 20, true},
      {"combo box as tall as its list", "COMBOBOX", CBS_DROPDOWNLIST, 197, 24 * 65537, false},
      {"edit box", "EDIT", WS_BORDER, 80, 20, false},
      {"push button", "BUTTON", 0, 80, 24, false},
      {"check box", "BUTTON", BS_AUTOCHECKBOX, 80, 20, false},
      {"label", "static", 0, 80, 20, false},
  };
  const uint32_t red = 0xFFFF0000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND child = CreateWindowExA(0, c.window_class, "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, c.width, c.height,
                                 parent, (HMENU)7, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    RECT placed;
    GetWindowRect(child, &placed);
    EXPECT_EQ(placed.bottom - placed.top, c.height) << "the window keeps the size it was made with";
    int found = 0;
    for (const WinGuiSurfaceRecord& s : WinGuiTestSurfaces()) {
      // The list also holds surfaces of other windows, such as the parent, so entries are matched
      // by handle.
      if (s.window != child) continue;
      found++;
      EXPECT_EQ(s.width, c.width);
      EXPECT_EQ(s.height, c.height);
    }
    EXPECT_EQ(found, c.surface ? 1 : 0);

    // Drawing and painting reach a surface where there is one, and are harmless where there is none.
    HDC dc = GetDC(child);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    RECT all = {0, 0, c.width, c.height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(child, dc);
    // The bottom row is read to show that a tall child is backed over its full height. A window
    // without a surface reads as 0, which no opaque pixel can equal.
    EXPECT_EQ(WinGuiTestPixel(child, 1, c.height - 1), c.surface ? red : 0u);
    InvalidateRect(child, nullptr, TRUE);
    UpdateWindow(child);
    MoveWindow(child, 0, 0, c.width + 10, c.height + 10, TRUE);
    found = 0;
    // Matching the new width as well proves that the surface followed the resize and that the old
    // one is not what was found. A control without a surface must not gain one by being resized.
    for (const WinGuiSurfaceRecord& s : WinGuiTestSurfaces()) found += s.window == child && s.width == c.width + 10;
    EXPECT_EQ(found, c.surface ? 1 : 0) << "resized";
    DestroyWindow(child);
  }
}

TEST_F(WindowLayer, TextDrawsInsideItsRectangleInTheTextColour) {
  std::vector<uint32_t> pixels(120 * 30, 0xFF000000u);
  HDC dc = WinGuiCreatePixelDC(pixels.data(), 120, 30, 120);
  HFONT font = CreateFontA(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  SetBkMode(dc, TRANSPARENT);
  RECT box = {10, 5, 60, 25};
  // DT_CALCRECT writes the measured size into the rectangle it is given and draws nothing.
  // Measuring on a copy keeps the clipping box intact for the real draw.
  RECT measure = box;
  EXPECT_GT(DrawTextA(dc, "Play", -1, &measure, DT_CALCRECT | DT_SINGLELINE), 8);
  EXPECT_GT(measure.right - measure.left, 10);
  DrawTextA(dc, "Wide text beyond the box", -1, &box, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  int inside = 0, outside = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 120; x++) {
      // The buffer starts as opaque black, so a pixel with any colour left after masking off alpha
      // was touched by the text, including faint smoothed edges.
      if ((pixels[(size_t)y * 120 + x] & 0xFFFFFF) == 0) continue;
      bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0) << "text is clipped to its rectangle";
  DeleteObject(font);
  WinGuiDeletePixelDC(dc);
}

TEST_F(WindowLayer, TimersRepeatAndSettingAgainReplaces) {
  HWND w = MakeWindow();
  // Zero is a valid timer id for a window and arrives as wparam 0, so it must not be taken for "no
  // timer".
  SetTimer(w, 0, 41, nullptr);
  SetTimer(w, 1, 20, nullptr);
  auto count = [&](UINT_PTR id) {
    int n = 0;
    for (auto& m : SeenOf(WM_TIMER)) n += (m.window == w && m.wparam == id);
    return n;
  };
  for (int step = 0; step < 10; step++) {
    // Each step is one period of timer 0 but two of timer 1, which falls due at 20 and 40 ms.
    // Timer 1 still fires once per pump, so both end at 10.
    WinGuiTestAdvanceTime(41);
    WinGuiTestPump();
  }
  EXPECT_EQ(count(0), 10);
  EXPECT_EQ(count(1), 10) << "a late timer fires once, it does not pile up";

  ClearSeen();
  SetTimer(w, 0, 100, nullptr);  // replaces the 41 ms one
  // Ten steps of 50 ms make 500 ms, which is five periods of 100. Had the 41 ms timer survived,
  // there would be more ticks.
  for (int step = 0; step < 10; step++) {
    WinGuiTestAdvanceTime(50);
    WinGuiTestPump();
  }
  EXPECT_EQ(count(0), 5);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  ClearSeen();
  // Long enough for many 20 ms periods, so a timer that was still alive would show.
  WinGuiTestAdvanceTime(500);
  WinGuiTestPump();
  EXPECT_EQ(count(1), 0);

  // A blocking loop waits for the next timer instead of spinning.
  MSG msg;
  // Timer 0 is the one left and repeats every 100 ms, so its next tick cannot be further away than
  // that.
  uint64_t before = WinGuiTestNow();
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, (UINT)WM_TIMER);
  EXPECT_LE(WinGuiTestNow() - before, 100u);
}

TEST_F(WindowLayer, DestroyedHandlesAreHarmlessAndOwnedWindowsGoFirst) {
  HWND owner = MakeWindow();
  HWND owned = MakeWindow(100, 100, owner);
  HWND child = CreateWindowExA(0, "Recorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owner, (HMENU)5, nullptr,
                               nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetDlgItem(owner, 5), child);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  // The timer and the posted message are left pending on purpose; the end of the test checks that
  // destroying the window drops both.
  SetTimer(owner, 1, 10, nullptr);
  PostMessageA(owner, WM_USER, 0, 0);
  ClearSeen();
  EXPECT_TRUE(DestroyWindow(owner));
  std::vector<std::pair<HWND, UINT>> destroys;
  for (auto& m : SeenOf(WM_DESTROY)) destroys.push_back({m.window, m.message});
  // An owned window goes before its owner, while a child hears WM_DESTROY after its parent. A
  // parent can therefore still reach its children while it handles the message.
  ASSERT_EQ(destroys.size(), 3u);
  EXPECT_EQ(destroys[0].first, owned);
  EXPECT_EQ(destroys[1].first, owner);
  EXPECT_EQ(destroys[2].first, child);
  // Calls on a dead handle must fail or return 0, because code may still hold a handle after the
  // window has gone, as a late timer or worker would.
  for (HWND h : {owner, owned, child}) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(SetWindowTextA(h, "x"));
    EXPECT_FALSE(InvalidateRect(h, nullptr, FALSE));
    EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
    RECT r;
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
  }
  ClearSeen();
  WinGuiTestAdvanceTime(100);
  EXPECT_EQ(WinGuiTestPump(), 0) << "the queued message and the timer went with the window";
  EXPECT_TRUE(SeenKinds(nullptr).empty());
}

TEST_F(WindowLayer, MenuStatesAndChosenCommands) {
  HWND w = MakeWindow();
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 1, "New Project\tCtrl+N");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, 0, "Quit");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "File");
  SetMenu(w, bar);
  EXPECT_EQ(GetMenu(w), bar);
  EXPECT_EQ(GetMenuItemCount(file), 3);

  // The first two cases name the bar although item 1 sits in the File popup, so a lookup by
  // command has to descend into popups. The cases run in order on the same menu, and the second
  // undoes the first.
  struct Case {
    HMENU menu;  // commands are found through the bar's popups too
    UINT item, flags;
    UINT expect_state;
  } cases[] = {
      {bar, 1, MF_BYCOMMAND | MF_DISABLED, MF_DISABLED},
      {bar, 1, MF_BYCOMMAND | MF_ENABLED, 0},
      {file, 0, MF_BYCOMMAND | MF_GRAYED, MF_GRAYED},
      {file, 2, MF_BYPOSITION | MF_ENABLED, 0},
  };
  for (const Case& c : cases) {
    EnableMenuItem(c.menu, c.item, c.flags);
    // The state word carries other bits too, such as the check mark, so only the two that
    // EnableMenuItem changes are compared.
    EXPECT_EQ(GetMenuState(c.menu, c.item, c.flags & MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), c.expect_state);
  }
  EXPECT_EQ(EnableMenuItem(bar, 99, MF_ENABLED), -1) << "no such item";
  // CheckMenuItem returns the state before the change, so the second call reports the mark the
  // first one set.
  EXPECT_EQ(CheckMenuItem(file, 1, MF_CHECKED), (DWORD)MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(file, 1, MF_UNCHECKED), (DWORD)MF_CHECKED);

  WinGuiTestChooseMenu(w, 0);
  WinGuiTestPump();
  auto commands = SeenOf(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  // A menu choice puts the item's id in the low word and 0 in the high word. Quit has id 0, so the
  // count of one above is what shows that the command arrived.
  EXPECT_EQ(LOWORD(commands[0].wparam), 0);
  EXPECT_EQ(HIWORD(commands[0].wparam), 0);

  WinGuiTestQueuePopupAnswer(7);
  // A queued answer serves one popup. The second call finds none and returns 0, as when the user
  // clicks away, which is also why a popup command with id 0 could not be told from a dismissal.
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 7);
  EXPECT_EQ(TrackPopupMenu(file, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 0) << "dismissed";
}

TEST_F(WindowLayer, ModalBoxesTakeScriptedAnswersElseTheFirstButton) {
  HWND w = MakeWindow();
  struct Case {
    UINT type;
    int queued;  // 0: none
    int expected;
  } cases[] = {
      {MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL, IDCANCEL},
      {MB_YESNOCANCEL, IDNO, IDNO},
      {MB_YESNOCANCEL, 0, IDYES},
      {MB_OK | MB_ICONWARNING, 0, IDOK},
  };
  for (const Case& c : cases) {
    // Queued only when the case has an answer, and each box uses up one. The later cases therefore
    // find an empty queue and get the first button: Yes for a Yes/No/Cancel box, OK for a plain
    // one.
    if (c.queued) WinGuiTestQueueBoxAnswer(c.queued);
    EXPECT_EQ(MessageBoxA(w, "Unsaved project. Save your work?", "Warning", c.type), c.expected);
  }
  auto boxes = WinGuiTestBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "Unsaved project. Save your work?");
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].owner, w);
  EXPECT_FALSE(boxes[0].from_worker);
}

TEST_F(WindowLayer, FileDialogsCopyTheAnswerAndNeverShortenIt) {
  char path[260] = "";
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof(ofn);
  // The filter is a run of pairs, label then pattern, each ended by a zero byte, with an empty
  // string closing the list. The layer records the pair as "label|pattern".
  ofn.lpstrFilter = "SNO Project Files\0*.snrl\0\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof(path);
  ofn.lpstrTitle = "Open a Sonorel Project File!";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;

  WinGuiTestQueueFileAnswer("/tmp/some folder/piece.snrl");
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(path, "/tmp/some folder/piece.snrl");
  // Both offsets count characters from the start of the path: the folder part is 17 long, so the
  // name starts at 17 and the extension, after "piece.", at 23.
  EXPECT_STREQ(path + ofn.nFileOffset, "piece.snrl");
  EXPECT_STREQ(path + ofn.nFileExtension, "snrl");

  WinGuiTestQueueFileAnswer(nullptr);
  EXPECT_FALSE(GetOpenFileNameA(&ofn)) << "cancel";
  EXPECT_STREQ(path, "/tmp/some folder/piece.snrl") << "a cancel leaves the buffer";

  // 5 + 300 + 5 = 310 characters, while the 260-byte buffer holds 259 and the closing zero. A
  // shortened path could name a different file, so the call fails instead.
  std::string long_path = "/tmp/" + std::string(300, 'a') + ".snrl";
  WinGuiTestQueueFileAnswer(long_path.c_str());
  EXPECT_FALSE(GetSaveFileNameA(&ofn)) << "refused rather than cut to 259 characters";
  auto boxes = WinGuiTestBoxes();
  ASSERT_EQ(boxes.size(), 1u) << "and the user is told why";
  EXPECT_NE(boxes[0].text.find("longer than 259 characters"), std::string::npos) << boxes[0].text;

  auto dialogs = WinGuiTestFileDialogs();
  // The cancelled and the refused dialog are recorded as well, so the save dialog is the third
  // entry, and its kind is 1.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].title, "Open a Sonorel Project File!");
  EXPECT_EQ(dialogs[0].filters, "SNO Project Files|*.snrl");
  EXPECT_EQ(dialogs[2].kind, 1);

  char display[MAX_PATH] = "";
  BROWSEINFOA info = {};
  info.pszDisplayName = display;
  info.lpszTitle = "Export folder";
  WinGuiTestQueueFileAnswer("/tmp/renders");
  // The result is an opaque item list that belongs to the caller: it is turned into a path first
  // and then released with CoTaskMemFree.
  PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
  ASSERT_NE(list, nullptr);
  char folder[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(list, folder));
  EXPECT_STREQ(folder, "/tmp/renders");
  EXPECT_STREQ(display, "renders");
  CoTaskMemFree(list);
}

TEST_F(WindowLayer, DroppedFilesReachAcceptingWindowsWhole) {
  HWND w = MakeWindow();
  // Dropped before the window accepts files, so it must leave nothing in the queue; the count of
  // two drops below would otherwise be three.
  WinGuiTestDropFiles(w, {"/tmp/a.snrl"});
  EXPECT_EQ(WinGuiTestPump(), 0) << "the window does not take files yet";
  DragAcceptFiles(w, TRUE);
  std::string long_path = "/tmp/" + std::string(270, 'b') + ".snrl";
  WinGuiTestDropFiles(w, {"/tmp/a b.snrl", "/tmp/c.snrl"});
  WinGuiTestDropFiles(w, {long_path});
  WinGuiTestPump();
  auto drops = SeenOf(WM_DROPFILES);
  ASSERT_EQ(drops.size(), 2u);
  HDROP first = (HDROP)drops[0].wparam, second = (HDROP)drops[1].wparam;
  // Room for 260 characters and the closing zero. The long path has 5 + 270 + 5 = 280 and cannot
  // fit.
  char path[261];
  // Index 0xFFFFFFFF asks for the number of files. Both files of the first drop travel in one
  // message, so there is one handle for the pair.
  EXPECT_EQ(DragQueryFileA(first, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(first, 0, path, 261), strlen("/tmp/a b.snrl"));
  EXPECT_STREQ(path, "/tmp/a b.snrl");
  EXPECT_EQ(DragQueryFileA(second, 0, path, 261), 0u) << "too long for the buffer: nothing, not a shorter path";
  EXPECT_STREQ(path, "");
  DragFinish(first);
  DragFinish(second);
  DragFinish(first);  // twice is harmless
  // A finished handle must answer as an empty drop.
  EXPECT_EQ(DragQueryFileA(first, 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(WindowLayer, KeysCarryTheirControlStateAndCaptureRoutesTheMouse) {
  HWND w = MakeWindow();
  HWND other = MakeWindow();
  std::vector<short> ctrl_states;
  WinGuiTestKey(w, 'S', true);
  WinGuiTestKey(w, VK_SPACE, false);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Both keys are already queued when the loop starts, so the control state has to travel with
    // each message. A negative value means the key is down, and it is read before the next message
    // is taken.
    if (msg.message == WM_KEYDOWN) ctrl_states.push_back(GetKeyState(VK_CONTROL) < 0);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(ctrl_states, (std::vector<short>{1, 0}));

  SetCapture(w);
  ClearSeen();
  // Aimed at the other window; while w holds the capture the message must go to w instead.
  WinGuiTestMouse(other, WM_LBUTTONUP, 5, 5);
  WinGuiTestPump();
  auto ups = SeenOf(WM_LBUTTONUP);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].window, w) << "captured";
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // No pump runs after ReleaseCapture, so the notice was sent directly to the window losing the
  // capture.
  EXPECT_EQ(SeenKinds(w).back(), (UINT)WM_CAPTURECHANGED);
}

// Dialog built in code, as the pages build theirs.
static std::vector<std::string> dialog_commands;
// Builds three controls at WM_INITDIALOG, then turns each notification it accepts into one line of
// dialog_commands, so the test can compare the whole session as a list. The sender's class name
// picks the format of the line, and closing the window ends the dialog with result 1.
static INT_PTR TestDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND combo = CreateWindowExA(WS_EX_STATICEDGE, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10,
                                   10, 100, 200, dialog, (HMENU)3, nullptr, nullptr);
      SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "44100");
      SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "48000");
      // Starts on the first entry, so the test's later choice of index 1 is a real change.
      SendMessageA(combo, CB_SETCURSEL, 0, 0);
      CreateWindowExA(0, "EDIT", "120", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 40, 80, 20, dialog, (HMENU)4,
                      nullptr, nullptr);
      CreateWindowExA(0, "BUTTON", "Loop", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 70, 80, 20, dialog,
                      (HMENU)6, nullptr, nullptr);
      (void)lparam;
      return 0;
    }
    case WM_COMMAND: {
      char name[50];
      HWND item = GetDlgItem(dialog, LOWORD(wparam));
      GetClassNameA(item, name, sizeof(name));
      char line[400];
      if (!strcasecmp(name, "combobox")) {
        // A combo box reports several events for one choice. Logging only the closing of the list
        // gives one line per choice, read when the selection is final.
        if (HIWORD(wparam) != CBN_CLOSEUP) return 0;
        snprintf(line, sizeof(line), "list %d sel %d", LOWORD(wparam), (int)SendMessageA(item, CB_GETCURSEL, 0, 0));
      } else if (!strcasecmp(name, "edit")) {
        char text[260];
        GetDlgItemTextA(dialog, LOWORD(wparam), text, sizeof(text));
        // The kind of notification is not checked here, so the expected list also pins how many
        // the layer sends: one for the typed text and one for the text set by the program.
        snprintf(line, sizeof(line), "edit %d '%s'", LOWORD(wparam), text);
      } else {
        snprintf(line, sizeof(line), "button %d checked %u", LOWORD(wparam), IsDlgButtonChecked(dialog, LOWORD(wparam)));
      }
      dialog_commands.push_back(line);
      return 0;
    }
    case WM_CLOSE:
      EndDialog(dialog, 1);
      return 0;
  }
  return 0;
}

TEST_F(WindowLayer, ModalDialogRunsItsControlsUntilEnded) {
  HWND owner = MakeWindow();
  dialog_commands.clear();
  DLGTEMPLATE tmpl = {};
  tmpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  LONG units = GetDialogBaseUnits();
  // Templates are measured in dialog units, a quarter of the base width and an eighth of the base
  // height. With a base of 8 by 16, 400 by 300 pixels become 200 by 150 units, and the dialog
  // turns them back into pixels.
  tmpl.cx = (short)(400 * 4 / LOWORD(units));
  tmpl.cy = (short)(300 * 8 / HIWORD(units));
  // The user's actions, queued for the dialog's own loop.
  SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = FindWindowA("#32770", nullptr);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    WinGuiTestChooseItem(GetDlgItem(dialog, 3), 1);
    WinGuiTestTypeText(GetDlgItem(dialog, 4), "96");
    WinGuiTestClickButton(GetDlgItem(dialog, 6));
    // A change made by the program must notify the dialog just as typing does; it accounts for the
    // last expected line.
    SetDlgItemTextA(dialog, 4, "97");
    WinGuiTestClose(dialog);
  });
  // The result is the value the procedure gave to EndDialog when the queued close arrived.
  INT_PTR result = DialogBoxIndirectParamA(nullptr, &tmpl, owner, TestDialogProc, 5);
  EXPECT_EQ(result, 1);
  std::vector<std::string> expected = {"list 3 sel 1", "edit 4 '96'", "button 6 checked 1",
                                       "edit 4 '97'"};
  EXPECT_EQ(dialog_commands, expected);
  EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr) << "the dialog is gone";
}

// The restored rectangle follows every move and resize of a window shown normally and stays while it
// is maximised or minimised; the placement names the state.
TEST_F(WindowLayer, PlacementKeepsTheRestoredRectangleWhileMaximised) {
  WinGuiTestSetDesktop(1920, 1080, 1040);
  HWND w = MakeWindow();
  MoveWindow(w, 30, 40, 500, 300, TRUE);
  ShowWindow(w, SW_SHOWNORMAL);
  // The steps run in order on one window, each starting from the state the last one left. The
  // opening move sets the restored rectangle, 60 + 500 = 560 by 70 + 300 = 370, which every later
  // step must still report.
  struct Step {
    int show;  // -1: a move instead
    UINT shown;
    RECT outer;
  } steps[] = {
      {-1, SW_SHOWNORMAL, {60, 70, 560, 370}},
      {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED, {0, 0, 1920, 1040}},
      {SW_RESTORE, SW_SHOWNORMAL, {60, 70, 560, 370}},
      {SW_SHOWMINIMIZED, SW_SHOWMINIMIZED, {60, 70, 560, 370}},
      {SW_RESTORE, SW_SHOWNORMAL, {60, 70, 560, 370}},
  };
  for (const Step& s : steps) {
    if (s.show < 0)
      MoveWindow(w, 60, 70, 500, 300, TRUE);
    else
      ShowWindow(w, s.show);
    WINDOWPLACEMENT placement = {};
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, s.shown) << "after " << s.show;
    // Checked after each step, also while maximised, when the window itself covers 1920 by 1040.
    const RECT normal = placement.rcNormalPosition;
    EXPECT_EQ(normal.left, 60);
    EXPECT_EQ(normal.top, 70);
    EXPECT_EQ(normal.right, 560);
    EXPECT_EQ(normal.bottom, 370);
    RECT outer;
    GetWindowRect(w, &outer);
    EXPECT_EQ(outer.left, s.outer.left) << "after " << s.show;
    EXPECT_EQ(outer.right - outer.left, s.outer.right - s.outer.left) << "after " << s.show;
    EXPECT_EQ(outer.bottom - outer.top, s.outer.bottom - s.outer.top) << "after " << s.show;
  }
}

// A rectangle on no screen has no monitor unless the nearest or the primary one is asked for; the
// monitor's work area leaves out the task bar.
TEST_F(WindowLayer, MonitorsAnswerForRectanglesOnAndOffTheScreen) {
  WinGuiTestSetDesktop(1920, 1080, 1040);
  // The second rectangle overlaps the screen by only 20 by 80 pixels, which is enough to belong to
  // it. The third starts far beyond the right edge.
  const RECT on = {100, 100, 300, 300}, partly = {1900, 1000, 2500, 1500}, off = {30000, 200, 30700, 700};
  EXPECT_NE(MonitorFromRect(&on, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_NE(MonitorFromRect(&partly, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONEAREST), MonitorFromRect(&on, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTOPRIMARY), MonitorFromRect(&on, MONITOR_DEFAULTTONULL));
  MONITORINFO info = {};
  // The structure's size has to be set before the call, as with other Win32 structures that carry
  // one.
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&off, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcMonitor.bottom, 1080);
  // The work area is 40 pixels shorter than the screen, the height set aside for the task bar.
  EXPECT_EQ(info.rcWork.bottom, 1040);
  EXPECT_EQ(info.dwFlags, (DWORD)MONITORINFOF_PRIMARY);
  EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));
}
