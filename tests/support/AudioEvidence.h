// Keeps the sound a failing audio test measured: the buffers go to a CSV file (one column per
// buffer, one row per frame) under evidence/ in the test's working folder, and the path is printed,
// so a person can plot what the test saw instead of guessing from one number.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct AudioColumn {
  std::string name;
  std::vector<double> samples;
};

// Writes the columns now; returns the file's path, or "" when it could not be written.
inline std::string WriteAudioEvidence(const std::string& what, const std::vector<AudioColumn>& columns) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string file = "evidence/";
  mkdir(file.c_str(), 0755);
  file += test ? std::string(test->test_suite_name()) + "." + test->name() + "-" : std::string();
  for (char c : what) file += (isalnum((unsigned char)c) || c == '-' || c == '_') ? c : '_';
  file += ".csv";
  FILE* out = fopen(file.c_str(), "wb");
  if (!out) return "";
  size_t frames = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    fprintf(out, "%s%s", c ? "," : "", columns[c].name.c_str());
    frames = std::max(frames, columns[c].samples.size());
  }
  fputc('\n', out);
  for (size_t i = 0; i < frames; ++i) {
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) fputc(',', out);
      if (i < columns[c].samples.size()) fprintf(out, "%.9g", columns[c].samples[i]);
    }
    fputc('\n', out);
  }
  const bool written = fclose(out) == 0;
  char folder[PATH_MAX];
  if (!written || !getcwd(folder, sizeof folder)) return written ? file : "";
  return std::string(folder) + "/" + file;
}

// Declared once the buffers exist; when the test has failed by the end of the scope (an ASSERT
// that returned early included), the buffers' contents at that moment are written and the path
// printed. The buffers must outlive the guard.
class KeepAudioOnFailure {
 public:
  explicit KeepAudioOnFailure(std::string what) : what_(std::move(what)), parts_before_(RecordedParts()) {}
  KeepAudioOnFailure& Add(const std::string& name, const std::vector<double>& samples) {
    doubles_.emplace_back(name, &samples);
    return *this;
  }
  KeepAudioOnFailure& Add(const std::string& name, const std::vector<float>& samples) {
    floats_.emplace_back(name, &samples);
    return *this;
  }
  // Interleaved frames of `channels` channels (a decoded file): one column per channel, named
  // name + the channel's number.
  KeepAudioOnFailure& AddInterleaved(const std::string& name, const std::vector<float>& samples, int channels) {
    interleaved_.push_back({name, &samples, channels});
    return *this;
  }
  ~KeepAudioOnFailure() {
    // Only a failure seen while this guard lived: a table of cases keeps the failing rows alone.
    if (!::testing::Test::HasFailure() || RecordedParts() == parts_before_) return;
    std::vector<AudioColumn> columns;
    for (const auto& d : doubles_) columns.push_back({d.first, *d.second});
    for (const auto& f : floats_) columns.push_back({f.first, std::vector<double>(f.second->begin(), f.second->end())});
    for (const Interleaved& in : interleaved_) {
      for (int c = 0; c < in.channels; ++c) {
        AudioColumn column{in.name + std::to_string(c), {}};
        for (size_t i = (size_t)c; i < in.samples->size(); i += (size_t)in.channels)
          column.samples.push_back((*in.samples)[i]);
        columns.push_back(std::move(column));
      }
    }
    const std::string path = WriteAudioEvidence(what_, columns);
    printf("audio evidence: %s\n", path.empty() ? "(could not be written)" : path.c_str());
  }

 private:
  static int RecordedParts() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? test->result()->total_part_count() : 0;
  }
  std::string what_;
  int parts_before_;
  std::vector<std::pair<std::string, const std::vector<double>*>> doubles_;
  std::vector<std::pair<std::string, const std::vector<float>*>> floats_;
  struct Interleaved {
    std::string name;
    const std::vector<float>* samples;
    int channels;
  };
  std::vector<Interleaved> interleaved_;
};
