// The ".snrl" file association, the freedesktop way: a MIME type, a desktop entry, the default and
// the program's icon.
#include "FileAssociation.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Helpers.h"
#include "Lice.h"
#include "WinShell.h"

static const char kMimeType[] = "application/x-sonorel-project";
static const char kDesktopFileName[] = "sonorel.desktop";
static const char kMimePackageName[] = "sonorel.xml";
static const char kDefaultSection[] = "[Default Applications]";
const char kAssociationIconName[] = "sonorel";
// The program's icon (the main window's too) among the embedded PNG resources.
static const int kProgramIconResource = 1000;
// The host's resource table, named here too so a binary that needs only the association still
// links it in (the kit refers to it only weakly).
extern "C" const int lice_embedded_resource_count;
__attribute__((used)) static const int* const kAssociationResources = &lice_embedded_resource_count;

static const char kMimePackageText[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-sonorel-project\">\n"
    "    <comment>Sonorel Project</comment>\n"
    "    <glob pattern=\"*.snrl\"/>\n"
    "    <icon name=\"sonorel\"/>\n"
    "    <generic-icon name=\"sonorel\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid by
// the base-directory rules), else HOME and the fallback.
static std::string BaseFolder(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + fallback;
  return std::string();
}

// The width and height a PNG's header gives; false when it is no PNG.
static bool PngSize(const LICE_Resource* png, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!png || png->size < 24 || memcmp(png->data, kSignature, 8) != 0) return false;
  const unsigned char* p = png->data + 16;  // IHDR: big-endian width, then height
  *width = (int)((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
  *height = (int)((p[4] << 24) | (p[5] << 16) | (p[6] << 8) | p[7]);
  return *width > 0 && *height > 0;
}

bool GetFileAssociationPaths(FileAssociationPaths* paths) {
  paths->mimePackage[0] = paths->desktopEntry[0] = paths->mimeApps[0] = paths->icon[0] = 0;
  const std::string data = BaseFolder("XDG_DATA_HOME", "/.local/share");
  const std::string config = BaseFolder("XDG_CONFIG_HOME", "/.config");
  if (data.empty() || config.empty()) return false;
  // The icon theme files icons by their size; without the resource the usual 64 x 64 is named.
  int width = 64, height = 64;
  PngSize(LICE_FindResource(kProgramIconResource), &width, &height);
  const int a = snprintf(paths->mimePackage, sizeof(paths->mimePackage), "%s/mime/packages/%s", data.c_str(),
                         kMimePackageName);
  const int b = snprintf(paths->desktopEntry, sizeof(paths->desktopEntry), "%s/applications/%s", data.c_str(),
                         kDesktopFileName);
  const int c = snprintf(paths->mimeApps, sizeof(paths->mimeApps), "%s/mimeapps.list", config.c_str());
  const int d = snprintf(paths->icon, sizeof(paths->icon), "%s/icons/hicolor/%dx%d/apps/%s.png", data.c_str(), width,
                         height, kAssociationIconName);
  if (a < 0 || b < 0 || c < 0 || d < 0 || a >= (int)sizeof(paths->mimePackage) ||
      b >= (int)sizeof(paths->desktopEntry) || c >= (int)sizeof(paths->mimeApps) || d >= (int)sizeof(paths->icon)) {
    paths->mimePackage[0] = paths->desktopEntry[0] = paths->mimeApps[0] = paths->icon[0] = 0;
    return false;
  }
  return true;
}

std::string DesktopExecValue(const char* programPath) {
  // The whole path is one quoted argument: inside quotes ", `, $ and \ take a backslash, a
  // literal % is doubled (field codes), and the value as a whole is a string whose own
  // backslashes are escaped again.
  std::string quoted = "\"";
  for (const char* p = programPath; *p; ++p) {
    const unsigned char c = (unsigned char)*p;
    if (c < 0x20 || c == 0x7F) return std::string();
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += (char)c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value + " %f";
}

// Makes every missing folder of the path (not its last part).
static bool MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info;
  const std::string parent = path.substr(0, path.rfind('/'));
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes through a temporary file beside the target and a rename, so a failed write leaves the
// old file whole. A symbolic link (a managed mimeapps.list) is followed, not replaced.
static bool WriteFileReplacing(const std::string& path, const std::string& text) {
  std::string target = path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) target = resolved;
  if (!MakeParentFolders(target)) return false;
  std::string temporary = target + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0;
  size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += (size_t)n;
  }
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), target.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

// Runs a desktop database tool with an argument vector and waits for it; a missing tool is no
// error, as the desktop then reads the files directly.
static void RunDatabaseTool(const char* tool, const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return;
  std::vector<char> name(tool, tool + strlen(tool) + 1);
  std::vector<char> argument(folder.begin(), folder.end());
  argument.push_back(0);
  char* argv[] = {name.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (SpawnWithDefaultSignals(&child, tool, argv) != 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

static void RefreshDatabases(const FileAssociationPaths& paths) {
  std::string mime = paths.mimePackage;
  mime = mime.substr(0, mime.rfind("/packages/"));
  std::string applications = paths.desktopEntry;
  applications = applications.substr(0, applications.rfind('/'));
  RunDatabaseTool("update-mime-database", mime);
  RunDatabaseTool("update-desktop-database", applications);
}

static std::string Trimmed(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return text.substr(start, end - start);
}

// Our desktop entry taken out of a ";"-separated list; empty when nothing else is left.
static std::string WithoutOurEntry(const std::string& list) {
  std::string rest;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = Trimmed(list.substr(start, end - start));
    if (!item.empty() && item != kDesktopFileName) rest += item + ";";
    start = end + 1;
  }
  return rest;
}

static bool ListHasOurEntry(const std::string& list) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (Trimmed(list.substr(start, end - start)) == kDesktopFileName) return true;
    start = end + 1;
  }
  return false;
}

// The mimeapps.list text with our type's default set to our entry (add) or our entry taken out
// of it (remove). Every other line stays as it was, byte for byte.
std::string EditMimeAppsText(const std::string& text, bool add) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  const std::string ours = std::string(kMimeType) + "=" + kDesktopFileName + ";\n";
  bool inDefaults = false, placed = false;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const std::string bare = Trimmed(line.substr(0, line.find('\n')));
    if (!bare.empty() && bare[0] == '[') {
      if (inDefaults && add && !placed) {
        out.push_back(ours);
        placed = true;
      }
      inDefaults = bare == kDefaultSection;
    } else if (inDefaults && bare.find('=') != std::string::npos &&
               Trimmed(bare.substr(0, bare.find('='))) == kMimeType) {
      if (add) {
        if (!placed) out.push_back(ours);
        placed = true;
      } else {
        // Another program's default stays; ours is taken out of the list.
        const std::string list = bare.substr(bare.find('=') + 1);
        const std::string rest = WithoutOurEntry(list);
        if (!ListHasOurEntry(list)) out.push_back(line);
        else if (!rest.empty()) out.push_back(std::string(kMimeType) + "=" + rest + "\n");
      }
      continue;
    }
    out.push_back(line);
  }
  if (add && !placed) {
    if (inDefaults) {
      if (!out.empty() && out.back().back() != '\n') out.back() += '\n';
      out.push_back(ours);
    } else {
      if (!out.empty() && out.back().back() != '\n') out.back() += '\n';
      out.push_back(std::string(kDefaultSection) + "\n");
      out.push_back(ours);
    }
  }
  std::string result;
  for (const std::string& line : out) result += line;
  return result;
}

static bool EditMimeApps(const char* path, bool add) {
  std::string text;
  struct stat info;
  if (stat(path, &info) == 0) {
    // There but not a readable file: never replaced.
    if (!S_ISREG(info.st_mode) || !ReadFileBytes(path, &text)) return false;
  } else {
    if (errno != ENOENT) return false;
    if (!add) return true;
  }
  const std::string edited = EditMimeAppsText(text, add);
  if (edited == text) return true;
  return WriteFileReplacing(path, edited);
}

bool RegisterFileAssociation(const char* programFolder, const char* executableName) {
  FileAssociationPaths paths;
  if (!GetFileAssociationPaths(&paths)) return false;
  std::string name = executableName;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  const std::string exec = DesktopExecValue((std::string(programFolder) + name).c_str());
  if (exec.empty()) return false;

  const LICE_Resource* icon = LICE_FindResource(kProgramIconResource);
  if (!icon) return false;

  if (!WriteFileReplacing(paths.mimePackage, kMimePackageText)) return false;
  if (!WriteFileReplacing(paths.icon, std::string((const char*)icon->data, icon->size))) return false;
  const std::string entry = std::string("[Desktop Entry]\nType=Application\nName=Sonorel\nExec=") + exec +
                            "\nIcon=" + kAssociationIconName + "\nMimeType=" + kMimeType +
                            ";\nNoDisplay=true\nTerminal=false\n";
  if (!WriteFileReplacing(paths.desktopEntry, entry)) return false;
  if (!EditMimeApps(paths.mimeApps, true)) return false;
  RefreshDatabases(paths);
  return true;
}

bool RemoveFileAssociation() {
  FileAssociationPaths paths;
  if (!GetFileAssociationPaths(&paths)) return false;
  if (!EditMimeApps(paths.mimeApps, false)) return false;
  if (unlink(paths.desktopEntry) != 0) return false;
  if (unlink(paths.icon) != 0) return false;
  if (unlink(paths.mimePackage) != 0) return false;
  RefreshDatabases(paths);
  return true;
}

bool FileAssociationRegistered() {
  FileAssociationPaths paths;
  if (!GetFileAssociationPaths(&paths)) return false;
  const int fd = open(paths.desktopEntry, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}
