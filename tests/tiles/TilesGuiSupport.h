// The real program started on the "Full Chain" template, and where its window and client area lie.
#pragma once

#include "GuiProgram.h"

// Starts the program on Templates/Full Chain.snrl, waits for its first paint, and finds its outer
// window and the client area's top on the screen (from a screenshot into SCREENSHOT_DIR/shot_name).
// A missing window or tile is a fatal failure: call it inside ASSERT_NO_FATAL_FAILURE.
void StartOnFullChain(GuiProgram& program, const char* shot_name, ScreenRect* window, int* top);
