// The two exported entry points of a plug-in library. Each library writes one line,
// SONOREL_PLUGIN_ENTRY(CLS_NAME), in one of its source files.
//
// Naming in plugins/, for the names we choose (names the effects' design gives, such as
// CLS_WENDREL, GRAPH, PromptPopup, mLastParamValue, BiquadState, keep the shape given):
// - types, functions and methods PascalCase; controls on the kit carry its I prefix (IKnobMulti);
// - constants and enum values k + PascalCase, enum values led by their effect's name
//   (kWendrelLfoRate, kCaskoroDotted), mode values as enums with the parameter's numbers;
// - code on the kit (plug-in classes, editors, controls) takes the kit's shapes: members
//   m + PascalCase, parameters and locals camelCase;
// - the processing cores (the *Dsp files), plain state that links nothing of the kit and that
//   the tests and benchmarks read directly: fields, parameters and locals snake_case;
// - a parameter or local never takes the name of a member it could hide.
// Entry points that the audio thread reaches say so in a comment line beginning "Audio thread:".
#pragma once

#include <new>

#include "IPlugVST.h"

// The library-wide entry lock, created on first use and destroyed when the library unloads.
void PluginEntryLock();
void PluginEntryUnlock();

// Constructs one instance under the entry lock; null when the allocation fails.
template <class Plug>
AEffect* PluginEntry(audioMasterCallback host) {
  PluginEntryLock();
  AEffect* effect = nullptr;
  try {
    Plug* plug = new Plug(IPlugInstanceInfo{host});
    plug->EnsureDefaultPreset();
    effect = plug->GetAEffect();
    if (effect->numPrograms < 1) effect->numPrograms = 1;
  } catch (const std::bad_alloc&) {
    effect = nullptr;  // the host gets no instance; nothing leaks past the lock
  }
  PluginEntryUnlock();
  return effect;
}

// "main" is taken by the assembler name, since C++ reserves the name main for the program.
#define SONOREL_PLUGIN_ENTRY(PlugClass)                                                              \
  extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) { \
    return PluginEntry<PlugClass>(host);                                                             \
  }                                                                                                  \
  extern "C" __attribute__((visibility("default"))) AEffect* SonorelLegacyMain(audioMasterCallback host) \
      __asm__("main");                                                                               \
  extern "C" AEffect* SonorelLegacyMain(audioMasterCallback host) { return VSTPluginMain(host); }

// Test programs that compile a plug-in's sources into themselves define SONOREL_NO_PLUGIN_ENTRY:
// the program's own main must stay theirs.
#ifdef SONOREL_NO_PLUGIN_ENTRY
#undef SONOREL_PLUGIN_ENTRY
#define SONOREL_PLUGIN_ENTRY(PlugClass)
#endif
