// What a track module's file shows before it is loaded: the libraries it needs, the toolkits
// among them that cannot live in one process with the program's GTK 3, and whether the file is whole.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Appends the DT_NEEDED names of a 64-bit little-endian ELF file's dynamic section to `needed`.
// Reads the file only; false when it cannot be read or is not such a file (the loader then
// reports what is wrong with it).
bool ReadNeededLibraries(const char* path, std::vector<std::string>* needed);

// The toolkit (e.g. "GTK 2") that the module at `path` needs and that cannot share our process,
// with the needed library that shows it in `library`; null when there is none.
const char* ConflictingToolkit(const char* path, std::string* library);

// False when a part the loader maps from the 64-bit ELF file at `path` (a PT_LOAD segment) reaches
// past the file's end, as in a file cut short: loading it would end the process with SIGBUS.
// `fileSize` and `partsEnd` (the furthest byte a loaded part needs) tell how much is missing.
// True for anything else, files that are not such an ELF file included (the loader reports those).
bool LoadedPartsFitFile(const char* path, uint64_t* fileSize, uint64_t* partsEnd);
