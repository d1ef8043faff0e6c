// Shell and file helpers of the tests that drive real programs: quoting, reading a file, counting
// a text in another, a command's output, and screenshot paths.
#pragma once

#include <stddef.h>

#include <string>

std::string Quote(const std::string& s);  // single-quoted for the shell
std::string ReadAll(const std::string& path);
size_t Occurrences(const std::string& text, const std::string& part);  // also overlapping ones
std::string RunText(const std::string& command);  // what the command printed
void RunChecked(const std::string& command);  // a command that fails is a test failure

// Path of a screenshot in SCREENSHOT_DIR (made when missing).
std::string ScreenshotPath(const std::string& name);
// The whole screen into SCREENSHOT_DIR/name.
void Screenshot(const std::string& name);
