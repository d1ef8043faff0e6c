// Headless window layer fixture: a recording window procedure and a fresh layer per test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "WinGui.h"
#include "WinGuiTesting.h"

// Records what a test window's procedure receives, so a test can check kinds, order and arguments
// afterwards. The fixture starts a headless layer and registers the "Recorder" class; its
// procedure appends one entry per call to a shared list, and the query helpers return copies taken
// under the same mutex. The list and the paint colour are globals that outlive a test, so SetUp
// resets both, and tests clear the list again before a step they want to see alone.
struct SeenMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  RECT paint;  // WM_PAINT: the rectangle BeginPaint gave
  int client_width, client_height;
  std::thread::id thread;
};

inline std::mutex seen_mutex;
inline std::vector<SeenMessage> seen;
inline uint32_t paint_color = 0;  // WM_PAINT fills the paint rectangle with it when set

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SeenMessage m = {window, message, wparam, lparam, {0, 0, 0, 0}, 0, 0, std::this_thread::get_id()};
  RECT client;
  if (GetClientRect(window, &client)) {
    m.client_width = client.right;
    m.client_height = client.bottom;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    m.paint = ps.rcPaint;
    if (paint_color) {
      HBRUSH brush = CreateSolidBrush(paint_color);
      FillRect(dc, &ps.rcPaint, brush);
      DeleteObject(brush);
    }
    EndPaint(window, &ps);
  }
  {
    // The lock ends before DefWindowProcA runs: the mutex is not recursive, so a message sent from
    // there back into this procedure would otherwise deadlock.
    std::lock_guard<std::mutex> lock(seen_mutex);
    seen.push_back(m);
  }
  if (message == WM_PAINT) return 0;
  return DefWindowProcA(window, message, wparam, lparam);
}

// Message kinds in the order recorded; a null window takes those of all windows.
inline std::vector<UINT> SeenKinds(HWND window) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  std::vector<UINT> kinds;
  for (auto& m : seen)
    if (!window || m.window == window) kinds.push_back(m.message);
  return kinds;
}

inline std::vector<SeenMessage> SeenOf(UINT message) {
  std::lock_guard<std::mutex> lock(seen_mutex);
  std::vector<SeenMessage> out;
  for (auto& m : seen)
    if (m.message == message) out.push_back(m);
  return out;
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WinGuiInitHeadless());
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Recorder";
    wc.hbrBackground = CreateSolidBrush(RGB(0x37, 0x37, 0x37));
    ASSERT_NE(RegisterClassA(&wc), 0);
    ClearSeen();
    paint_color = 0;
  }
  void TearDown() override { WinGuiShutdown(); }

  static void ClearSeen() {
    std::lock_guard<std::mutex> lock(seen_mutex);
    seen.clear();
  }

  HWND MakeWindow(int width = 300, int height = 200, HWND owner = nullptr) {
    return CreateWindowExA(0, "Recorder", "test", WS_OVERLAPPEDWINDOW, 10, 20, width, height, owner, nullptr,
                           nullptr, nullptr);
  }
};
