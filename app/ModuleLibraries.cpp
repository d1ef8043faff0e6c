// What a track module's file shows without loading it: the libraries it needs (from its ELF dynamic
// section) and whether the parts the loader maps lie inside the file.
#include "ModuleLibraries.h"

#include <elf.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loading a module runs its constructors, and a second GTK major version aborts the process in
// them; so the file is read, never loaded, to find these.
struct ToolkitLibrary {
  const char* prefix;  // of the needed library's name
  const char* toolkit;
};
const ToolkitLibrary kConflictingLibraries[] = {
    {"libgtk-x11-2.0.so", "GTK 2"}, {"libgdk-x11-2.0.so", "GTK 2"}, {"libgtkmm-2.4.so", "GTK 2"},
    {"libgdkmm-2.4.so", "GTK 2"},   {"libgtk-4.so", "GTK 4"},
};

// Bounds of what a sane module holds; anything larger is not read.
const size_t kMaxProgramHeaders = 4096;
const size_t kMaxDynamicBytes = 1 << 20;
const size_t kMaxStringTableBytes = 16 << 20;

struct File {
  int fd = -1;
  uint64_t size = 0;
  ~File() {
    if (fd >= 0) close(fd);
  }
  // Exactly `length` bytes at `offset`, all inside the file.
  bool Read(uint64_t offset, void* out, size_t length) const {
    if (offset > size || length > size - offset) return false;
    size_t done = 0;
    while (done < length) {
      const ssize_t got = pread(fd, static_cast<char*>(out) + done, length - done, (off_t)(offset + done));
      if (got <= 0) return false;
      done += (size_t)got;
    }
    return true;
  }
};

// The file offset of a virtual address inside one of the loaded segments.
bool FileOffsetOf(const std::vector<Elf64_Phdr>& headers, uint64_t address, uint64_t* offset) {
  for (const Elf64_Phdr& h : headers) {
    if (h.p_type != PT_LOAD || address < h.p_vaddr || address - h.p_vaddr >= h.p_filesz) continue;
    *offset = h.p_offset + (address - h.p_vaddr);
    return true;
  }
  return false;
}

// Opens a regular file and reads the program headers of a 64-bit little-endian ELF file; false
// when it is not such a file or its headers lie outside it.
bool ReadProgramHeaders(const char* path, File* file, std::vector<Elf64_Phdr>* headers) {
  file->fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (file->fd < 0) return false;
  struct stat info;
  if (fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  file->size = (uint64_t)info.st_size;

  Elf64_Ehdr header;
  if (!file->Read(0, &header, sizeof(header))) return false;
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phnum > kMaxProgramHeaders) {
    return false;
  }
  headers->resize(header.e_phnum);
  return file->Read(header.e_phoff, headers->data(), headers->size() * sizeof(Elf64_Phdr));
}

}  // namespace

bool ReadNeededLibraries(const char* path, std::vector<std::string>* needed) {
  File file;
  std::vector<Elf64_Phdr> headers;
  if (!ReadProgramHeaders(path, &file, &headers)) return false;

  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& h : headers) {
    if (h.p_type == PT_DYNAMIC) dynamic = &h;
  }
  if (!dynamic) return true;  // a static file needs nothing
  if (dynamic->p_filesz > kMaxDynamicBytes) return false;
  std::vector<Elf64_Dyn> entries(dynamic->p_filesz / sizeof(Elf64_Dyn));
  if (!file.Read(dynamic->p_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn))) return false;

  uint64_t stringsAddress = 0, stringsSize = 0;
  bool hasStrings = false;
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_STRTAB) {
      stringsAddress = entry.d_un.d_ptr;
      hasStrings = true;
    } else if (entry.d_tag == DT_STRSZ) {
      stringsSize = entry.d_un.d_val;
    }
  }
  if (!hasStrings || stringsSize == 0 || stringsSize > kMaxStringTableBytes) return false;
  uint64_t stringsOffset = 0;
  if (!FileOffsetOf(headers, stringsAddress, &stringsOffset)) return false;
  std::string strings(stringsSize, '\0');
  if (!file.Read(stringsOffset, &strings[0], strings.size())) return false;

  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.size()) continue;
    needed->push_back(std::string(strings.c_str() + entry.d_un.d_val));  // ends at the table's last zero at most
  }
  return true;
}

const char* ConflictingToolkit(const char* path, std::string* library) {
  std::vector<std::string> needed;
  if (!ReadNeededLibraries(path, &needed)) return nullptr;
  for (const std::string& name : needed) {
    for (const ToolkitLibrary& row : kConflictingLibraries) {
      if (name.compare(0, strlen(row.prefix), row.prefix) != 0) continue;
      if (library) *library = name;
      return row.toolkit;
    }
  }
  return nullptr;
}

bool LoadedPartsFitFile(const char* path, uint64_t* fileSize, uint64_t* partsEnd) {
  File file;
  std::vector<Elf64_Phdr> headers;
  *fileSize = *partsEnd = 0;
  if (!ReadProgramHeaders(path, &file, &headers)) return true;
  *fileSize = file.size;
  bool fits = true;
  for (const Elf64_Phdr& h : headers) {
    if (h.p_type != PT_LOAD) continue;
    // The loader maps each loaded part from the file; a page past its end faults on first touch.
    const bool endOverflows = h.p_filesz > UINT64_MAX - h.p_offset;
    const uint64_t end = endOverflows ? UINT64_MAX : h.p_offset + h.p_filesz;
    if (end > *partsEnd) *partsEnd = end;
    if (end > file.size) fits = false;
  }
  return fits;
}
