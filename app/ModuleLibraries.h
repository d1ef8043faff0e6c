// The libraries a track module needs, read from its file before it is loaded, and the toolkits
// among them that cannot live in one process with the program's GTK 3.
#pragma once

#include <string>
#include <vector>

// Appends the DT_NEEDED names of a 64-bit little-endian ELF file's dynamic section to `needed`.
// Reads the file only; false when it cannot be read or is not such a file (the loader then
// reports what is wrong with it).
bool ReadNeededLibraries(const char* path, std::vector<std::string>* needed);

// The toolkit (e.g. "GTK 2") that the module at `path` needs and that cannot share our process,
// with the needed library that shows it in `library`; null when there is none.
const char* ConflictingToolkit(const char* path, std::string* library);
