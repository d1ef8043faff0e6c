// Writes the shipped template projects from the effects' factory programs:
//   make_templates <folder with Tracks/> <output folder>
// Each track takes the parameter values of one factory program, read from the built module.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Vst2.h"

namespace {

struct TemplateTrack {
  const char* module;
  int program;  // factory program whose values the track takes
};

struct TemplateFile {
  const char* name;  // file name without ".snrl" (the menu title with "&&" undoubled)
  std::vector<TemplateTrack> tracks;
};

// Program numbers of the factory banks: Wendrel 1 "1 oct bandwidth", 5 "High Frequencies",
// 7 "Low Frequencies", 8 "Middle Frequencies", 9 "Oscillating Filter", 11 "Phaser", 12 "Vibrato";
// Caskoro 1 "Classic Delay", 3 "Bright Room", 4 "Dark Room", 7 "Distant Echoes", 10 "Long Delay",
// 17 "Relaxation", 19 "Stereo Enhanced"; Lumetto 1 "Chill pan", 2 "Increase Volume on Sides",
// 3 "Play on the Right", 4 "Play on the Left", 5 "Stereo Drum".
const TemplateFile kTemplates[] = {
    {"Default", {}},
    {"Filter One Octave", {{"Wendrel", 1}}},
    {"Filter High Frequencies", {{"Wendrel", 5}}},
    {"Filter Low Frequencies", {{"Wendrel", 7}}},
    {"Filter Middle Frequencies", {{"Wendrel", 8}}},
    {"Oscillating Filter", {{"Wendrel", 9}}},
    {"Phaser", {{"Wendrel", 11}}},
    {"Vibrato", {{"Wendrel", 12}}},
    {"Classic Delay", {{"Caskoro", 1}}},
    {"Dark Room", {{"Caskoro", 4}}},
    {"Distant Echoes", {{"Caskoro", 7}}},
    {"Long Delay", {{"Caskoro", 10}}},
    {"Relaxation Delay", {{"Caskoro", 17}}},
    {"Stereo Enhanced", {{"Caskoro", 19}}},
    {"Chill Pan", {{"Lumetto", 1}}},
    {"Wide Sides", {{"Lumetto", 2}}},
    {"Pan Right", {{"Lumetto", 3}}},
    {"Pan Left", {{"Lumetto", 4}}},
    {"Stereo Drum", {{"Lumetto", 5}}},
    {"Phaser & Delay", {{"Wendrel", 11}, {"Caskoro", 1}}},
    {"Filter & Chill Pan", {{"Wendrel", 8}, {"Lumetto", 1}}},
    {"Delay & Pan", {{"Caskoro", 17}, {"Lumetto", 1}}},
    {"Vibrato & Echoes", {{"Wendrel", 12}, {"Caskoro", 7}}},
    {"Room & Sides", {{"Caskoro", 3}, {"Lumetto", 2}}},
    {"Full Chain", {{"Wendrel", 9}, {"Caskoro", 10}, {"Lumetto", 1}}},
};

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The track block of one module at one program; false when the module does not load.
bool TrackBlock(const std::string& tracks, const TemplateTrack& track, int index, std::string* text) {
  const std::string file = tracks + "/" + track.module + "_x64.so";
  void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", file.c_str(), dlerror());
    return false;
  }
  VstPluginMainProc entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
  AEffect* effect = entry ? entry(Host) : nullptr;
  if (!effect || track.program >= effect->numPrograms) {
    fprintf(stderr, "%s: no instance or no program %d\n", track.module, track.program);
    dlclose(library);
    return false;
  }
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetProgram, 0, track.program, nullptr, 0.0f);
  char line[128];
  snprintf(line, sizeof(line), "track_id=%d\r\npos=%d\r\neff=%s\r\nver=%d\r\nmute=0\r\nsolo=0\r\npreset=0\r\n", index,
           index, track.module, effect->version);
  *text += line;
  for (int p = 0; p < effect->numParams; ++p) {
    snprintf(line, sizeof(line), "pmf%d=%.9g\r\n", p, static_cast<double>(effect->getParameter(effect, p)));
    *text += line;
  }
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  dlclose(library);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <program folder> <output folder>\n", argv[0]);
    return 2;
  }
  const std::string tracks = std::string(argv[1]) + "/Tracks";
  for (const TemplateFile& entry : kTemplates) {
    std::string text = "snrl=1\r\nhistory=-1\r\ntempo=120\r\nloop=0\r\n";
    for (size_t t = 0; t < entry.tracks.size(); ++t) {
      if (!TrackBlock(tracks, entry.tracks[t], static_cast<int>(t), &text)) return 1;
    }
    const std::string path = std::string(argv[2]) + "/" + entry.name + ".snrl";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(text.data(), 1, text.size(), file) != text.size() || fclose(file) != 0) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
