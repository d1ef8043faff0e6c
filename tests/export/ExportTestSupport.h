// Shared helpers of the export tests: a scratch folder, decoding exported files with tools
// independent of the encoders (vorbisfile, the mpg123 program), reading WAV files back.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioEvidence.h"

// Decoded audio: interleaved float samples.
struct DecodedAudio {
  bool ok = false;
  int channels = 0;
  long rate = 0;
  std::vector<float> samples;
  std::vector<std::string> comments;  // Ogg only: "TAG=value"
  long frames() const { return channels ? (long)(samples.size() / channels) : 0; }
  // Root mean square of one channel over frames [from, to).
  double Rms(int channel, long from, long to) const {
    double sum = 0;
    for (long i = from; i < to; ++i) sum += (double)samples[i * channels + channel] * samples[i * channels + channel];
    return to > from ? sqrt(sum / (double)(to - from)) : 0;
  }
};

// Once the test fails within the guard's scope, the decoded file's channels are kept as CSV
// evidence (AudioEvidence.h) and the path is printed.
inline KeepAudioOnFailure KeepDecodedOnFailure(const std::string& what, const DecodedAudio& audio) {
  KeepAudioOnFailure keep(what);
  keep.AddInterleaved("channel", audio.samples, audio.channels);
  return keep;
}

inline std::string MakeScratchFolder() {
  char pattern[] = "/tmp/sonorel-export-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? std::string(made) + "/" : std::string();
}

inline void RemoveFolder(const std::string& folder) {
  if (folder.empty()) return;
  const std::string command = "rm -rf '" + folder + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << command;
}

inline bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

inline long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? (long)info.st_size : -1;
}

// Names in a folder, hidden ones included, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A file's bytes; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::string bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
  fclose(f);
  return bytes;
}

// Writes a file of `size` bytes that no export produces; returns the bytes.
inline std::string WriteOldFile(const std::string& path, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = (char)(i * 7 + i / 251);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, size, f) != size) ADD_FAILURE() << "cannot write " << path;
  if (f) fclose(f);
  return bytes;
}

inline DecodedAudio DecodeOgg(const std::string& path) {
  DecodedAudio audio;
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return audio;
  vorbis_info* info = ov_info(&vf, -1);
  audio.channels = info->channels;
  audio.rate = info->rate;
  vorbis_comment* comment = ov_comment(&vf, -1);
  for (int i = 0; comment && i < comment->comments; ++i) audio.comments.push_back(comment->user_comments[i]);
  int section = 0;
  float** pcm = nullptr;
  long got;
  while ((got = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
    for (long i = 0; i < got; ++i) {
      for (int c = 0; c < audio.channels; ++c) audio.samples.push_back(pcm[c][i]);
    }
  }
  ov_clear(&vf);
  audio.ok = got == 0;
  return audio;
}

// Reads a float or 16/24-bit PCM WAV file, walking its chunks.
inline DecodedAudio ReadWav(const std::string& path) {
  DecodedAudio audio;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return audio;
  std::vector<unsigned char> b;
  unsigned char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) b.insert(b.end(), chunk, chunk + n);
  fclose(f);
  if (b.size() < 44 || memcmp(&b[0], "RIFF", 4) != 0) return audio;
  // Walk the chunks: decoders may write more than "fmt " and "data".
  size_t at = 12;
  int tag = 0, bits = 0;
  while (at + 8 <= b.size()) {
    const uint32_t size = b[at + 4] | (b[at + 5] << 8) | (b[at + 6] << 16) | ((uint32_t)b[at + 7] << 24);
    if (memcmp(&b[at], "fmt ", 4) == 0) {
      tag = b[at + 8] | (b[at + 9] << 8);
      audio.channels = b[at + 10] | (b[at + 11] << 8);
      audio.rate = b[at + 12] | (b[at + 13] << 8) | (b[at + 14] << 16) | ((long)b[at + 15] << 24);
      bits = b[at + 22] | (b[at + 23] << 8);
    } else if (memcmp(&b[at], "data", 4) == 0) {
      const size_t end = (size > b.size() - at - 8) ? b.size() : at + 8 + size;
      for (size_t p = at + 8; p + bits / 8 <= end; p += bits / 8) {
        if (tag == 3 && bits == 32) {
          float v;
          memcpy(&v, &b[p], 4);
          audio.samples.push_back(v);
        } else if (tag == 3 && bits == 64) {
          double v;
          memcpy(&v, &b[p], 8);
          audio.samples.push_back((float)v);
        } else if (tag == 1 && bits == 16) {
          audio.samples.push_back((int16_t)(b[p] | (b[p + 1] << 8)) / 32768.0f);
        } else if (tag == 1 && bits == 24) {
          int32_t s = b[p] | (b[p + 1] << 8) | (b[p + 2] << 16);
          if (s & 0x800000) s -= 0x1000000;
          audio.samples.push_back((float)s / 8388608.0f);
        } else {
          return audio;
        }
      }
      audio.ok = audio.channels > 0;
      return audio;
    }
    at += 8 + size + (size & 1);
  }
  return audio;
}

// Decodes an MP3 with the mpg123 program (not LAME) into a 16-bit WAV and reads it.
inline DecodedAudio DecodeMp3(const std::string& path) {
  const std::string wav = path + ".decoded.wav";
  const std::string command = "mpg123 -q -w '" + wav + "' '" + path + "' 2>/dev/null";
  if (system(command.c_str()) != 0) return DecodedAudio();
  DecodedAudio audio = ReadWav(wav);
  unlink(wav.c_str());
  return audio;
}

// What the mpg123 program makes of an MP3's first frame: whether it names the stream VBR (from an
// info frame) and the length it reports, in seconds to the hundredth.
struct Mp3Probe {
  bool found = false;
  bool vbr = false;
  double seconds = -1;
};

inline Mp3Probe ProbeMp3(const std::string& path) {
  Mp3Probe probe;
  const std::string command = "mpg123 -t -v -n 1 '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return probe;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, n);
  pclose(pipe);
  // Progress lines end in carriage returns.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find("L III") != std::string::npos) {
      probe.found = true;
      probe.vbr = line.find(" vbr ") != std::string::npos;
    }
    int m1, m2;
    double s1, s2;
    if (probe.seconds < 0 && sscanf(line.c_str(), "> %*d+%*d %d:%lf+%d:%lf", &m1, &s1, &m2, &s2) == 4) {
      probe.seconds = m1 * 60 + s1 + m2 * 60 + s2;  // played + left
    }
  }
  return probe;
}
