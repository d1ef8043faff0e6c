// Window calls from other threads: they run on the GUI thread, in order; worker boxes do not block it.
#include <atomic>

#include "WindowFixture.h"

TEST_F(WindowLayer, CallsFromOtherThreadsRunOnTheGuiThreadInOrder) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  ClearSeen();
  std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> finished{false};
  char title[64] = "";
  std::thread worker([&] {
    for (int i = 0; i < 100; i++) PostMessageA(w, WM_USER, (WPARAM)i, 0);
    SetWindowTextA(w, "from worker");  // waits for the GUI thread
    GetWindowTextA(w, title, sizeof(title));
    RECT r = {0, 0, 5, 5};
    InvalidateRect(w, &r, FALSE);
    UpdateWindow(w);  // does not wait
    finished = true;
  });
  ASSERT_TRUE(WinGuiTestPumpUntil([&] { return finished && !SeenOf(WM_PAINT).empty(); }, 5000));
  worker.join();
  EXPECT_STREQ(title, "from worker");
  std::vector<WPARAM> order;
  for (auto& m : SeenOf(WM_USER)) {
    order.push_back(m.wparam);
    EXPECT_EQ(m.thread, gui);
  }
  ASSERT_EQ(order.size(), 100u);
  for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(order[i], i);
  auto paints = SeenOf(WM_PAINT);
  EXPECT_EQ(paints[0].thread, gui);
  EXPECT_EQ(paints[0].paint.right, 5);
}

TEST_F(WindowLayer, WorkerWarningsWaitOnTheirThreadWhileTheGuiRuns) {
  HWND w = MakeWindow();
  SetTimer(w, 0, 41, nullptr);
  WinGuiTestQueueBoxAnswer(IDOK);
  std::atomic<int> answered{0};
  std::atomic<int> answers_sum{0};
  auto warn = [&](const char* text) {
    std::thread([&, text] {
      answers_sum += MessageBoxA(w, text, "Warning", MB_OK | MB_ICONWARNING);
      answered++;
    }).detach();
  };
  // Two warnings raised within a millisecond: both shown, each once.
  warn("Cannot add track!\nRich maximum numbers.");
  warn("Cannot close window during export!");
  ASSERT_TRUE(WinGuiTestPumpUntil([&] { return answered == 2; }, 5000));
  EXPECT_EQ(answers_sum, 2 * IDOK);
  auto boxes = WinGuiTestBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  int track = 0, closing = 0;
  for (auto& b : boxes) {
    EXPECT_TRUE(b.from_worker);
    EXPECT_EQ(b.caption, "Warning");
    EXPECT_EQ(b.type, (UINT)(MB_OK | MB_ICONWARNING));
    track += b.text == "Cannot add track!\nRich maximum numbers.";
    closing += b.text == "Cannot close window during export!";
  }
  EXPECT_EQ(track, 1);
  EXPECT_EQ(closing, 1);
  // The GUI thread kept serving its timer meanwhile.
  WinGuiTestAdvanceTime(41);
  WinGuiTestPump();
  EXPECT_FALSE(SeenOf(WM_TIMER).empty());
}

TEST_F(WindowLayer, WorkerBoxOutlivingTheLayerIsReleased) {
  HWND w = MakeWindow();
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    MessageBoxA(w, "late", "Warning", MB_OK);
    returned = true;
  });
  // The layer shuts down before it ever pumps: the worker must not hang.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  WinGuiShutdown();
  worker.join();
  EXPECT_TRUE(returned);
  ASSERT_TRUE(WinGuiInitHeadless());  // for TearDown
}

TEST(WindowLayerWithoutInit, BoxesAnswerOnStderrAndWindowCallsFail) {
  EXPECT_EQ(MessageBoxA(nullptr, "no window system", "Warning", MB_OK | MB_ICONWARNING), IDOK);
  EXPECT_EQ(CreateWindowExA(0, "EDIT", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_FALSE(PostMessageA(nullptr, WM_USER, 0, 0));
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
}
