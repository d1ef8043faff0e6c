// Shared fixture for the settings and error-log tests: one application object pointed at a
// scratch data folder per test.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "App.h"

class ScratchAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!App) InitApp();
  }

  void SetUp() override {
    char pattern[] = "/tmp/sonorel-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = std::string(pattern) + "/";
    snprintf(App->ProgramFolder, kPathSize, "%s", folder_.c_str());
    snprintf(App->DataFolder, kPathSize, "%s", folder_.c_str());
    ResetToBuiltInDefaults();
  }

  void TearDown() override {
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  // The values the homes hold before any settings file is read.
  static void ResetToBuiltInDefaults() {
    App->OutputDevice = -1;
    DefaultDuration = 600;
    Duration = 600;
    DefaultVolume = 777;
    MasterVolume = 0.777f;
    App->More = false;
    App->StartOption = 0;
    App->Associate = true;
    App->AllowSend = false;
    App->HistoryPosition = 0;
    App->HistoryCount = 0;
    HistoryHold = 1024;
    MenuHeight = 66;
    WindowState = WindowX = WindowY = WindowW = WindowH = 0;
    App->OpenedDir[0] = 0;
    App->ExportDir[0] = 0;
    App->VolumeEnvelopeValue = 0.0f;
    App->TargetGain = 0.0f;
  }

  std::string Path(const char* name) const { return folder_ + name; }

  // Once the file writer has written what was queued before.
  static std::string ReadBytes(const std::string& path) {
    WaitForFileWrites();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "<missing>";
    std::string bytes;
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
    fclose(file);
    return bytes;
  }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }

  std::string folder_;
};
