// In-process VST 2 test host: loads a module file, records every host-callback request,
// and drives the module through open, rate, block size, start, processing and close.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Vst2.h"

// Folder of the fixture modules built for the tests, ending with "/".
#ifndef SONOREL_FIXTURE_DIR
#define SONOREL_FIXTURE_DIR ""
#endif

// Path of a fixture module by name, e.g. FixturePath("FixtureGain") -> ".../FixtureGain_x64.so".
std::string FixturePath(const char* name);

// One request the module made through the host callback.
struct HostRequest {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  std::string text;  // the string passed in ptr (canDo) or the string the host answered
  float opt;
};

class TestHost {
 public:
  TestHost();
  ~TestHost();  // closes and unloads whatever is still open
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Loads the file and creates the effect. On failure returns false and error() says why.
  bool Load(const std::string& path);
  const std::string& error() const { return error_; }
  const char* entry_name() const { return entry_name_; }  // which entry point was used
  AEffect* effect() const { return effect_; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  std::string DispatchText(VstInt32 opcode, VstInt32 index = 0);  // for requests that fill a text

  // effOpen, effSetSampleRate, effSetBlockSize, effMainsChanged(1), effStartProcess.
  void Start(double sample_rate, int block_size);
  // effStopProcess, effMainsChanged(0). Safe to call when not started.
  void Stop();
  // Stop, effClose, then unload the file.
  void Unload();

  // Runs one block; inputs has numInputs channels of `frames` samples; returns numOutputs channels.
  std::vector<std::vector<float>> ProcessFloat(const std::vector<std::vector<float>>& inputs, int frames);
  std::vector<std::vector<double>> ProcessDouble(const std::vector<std::vector<double>>& inputs, int frames);
  bool CanProcessDouble() const;

  // Recorded requests (copied under the lock: modules may call back from other threads).
  std::vector<HostRequest> Requests() const;
  void ClearRequests();
  int CountRequests(VstInt32 opcode) const;

  // Answers the host gives; set before Load where the module asks during creation.
  VstTimeInfo time_info;
  double sample_rate = 48000.0;
  int block_size = 1024;
  std::string vendor = "Kestrova";
  std::string product = "Sonorel";
  VstIntPtr vendor_version = 1000;
  VstIntPtr host_version = 2400;
  VstIntPtr process_level = 0;
  std::vector<std::string> can_do = {"sendVstEvents", "receiveVstEvents", "sizeWindow", "startStopProcess"};
  // When set, asked first; return true with *answer filled to override the built-in answer.
  std::function<bool(const HostRequest& request, void* ptr, VstIntPtr* answer)> override_answer;

  VstIntPtr Answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  void* library_ = nullptr;
  AEffect* effect_ = nullptr;
  const char* entry_name_ = "";
  std::string error_;
  bool opened_ = false;
  bool started_ = false;
  mutable std::mutex requests_lock_;
  std::vector<HostRequest> requests_;
};
