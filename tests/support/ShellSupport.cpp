// Shell and file helpers of the tests that drive real programs.
#include "ShellSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

// Runs shell commands and reads files for the tests, returning text or recording a gtest failure
// when a checked command fails. Quote makes the shell take spaces and dollar signs literally; its
// text must not contain a single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}

std::string RunText(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  return out;
}

void RunChecked(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

std::string ScreenshotPath(const std::string& name) {
  mkdir(SCREENSHOT_DIR, 0755);
  return std::string(SCREENSHOT_DIR) + "/" + name;
}

void Screenshot(const std::string& name) {
  const std::string shot = ScreenshotPath(name);
  EXPECT_EQ(system(("import -window root " + Quote(shot)).c_str()), 0) << shot;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moving on by one character counts overlaps: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}
