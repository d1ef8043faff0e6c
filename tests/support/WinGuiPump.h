// The window layer's message loop run by a test on its own thread while it waits.
#pragma once

#include <functional>

// Dispatches every queued message until `done` says so or timeout_ms have passed; its last answer.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms);
// Dispatches messages for `ms` milliseconds.
void PumpFor(int ms);
