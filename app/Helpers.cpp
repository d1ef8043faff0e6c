// Small string and whole-file routines shared by the project, settings and log code.
#include "Helpers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

// Byte-wise text helpers with ASCII-only case rules, path helpers that only cut and join strings,
// and routines that read, write, copy or replace whole files. Nothing is kept between calls, and
// failures come back through the return value. TextFromFileBytes turns CR LF into LF, while
// WriteTextFile and CrLfBytes turn LF into CR LF. WriteFileDurably stores its bytes unchanged, so
// text meant for it passes through CrLfBytes first. It finishes with SyncFolderOf, which gets the
// folder from FolderOfPath, and both keep errno describing the failure.
static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
static char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded to lower case, so a capital letter in the literal can never match.
bool IsPrefixLower(const std::string& text, const char* lowerLiteral) {
  if (!lowerLiteral) return text.empty();
  for (size_t i = 0; i < text.size(); ++i) {
    // The literal's terminating zero never equals a text character, which also ends the walk.
    if (lowerLiteral[i] == 0 || LowerAscii(text[i]) != lowerLiteral[i]) return false;
  }
  return true;
}

bool IsPrefixNoCase(const std::string& a, const std::string& b) {
  if (a.size() > b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string TextBefore(const std::string& text, const std::string& token) {
  if (token.empty()) return text;
  size_t at = text.rfind(token);
  return at == std::string::npos ? text : text.substr(0, at);
}

std::string TextAfter(const std::string& text, const std::string& token) {
  // rfind finds an empty token at the very end, so without this test the result would be empty
  // instead of the whole text.
  if (token.empty()) return text;
  size_t at = text.rfind(token);
  return at == std::string::npos ? text : text.substr(at + token.size());
}

std::string SubString(const std::string& text, int start, int length) {
  long long size = static_cast<long long>(text.size());
  // With 5 characters, a start of -3 gives from = 2. The 64-bit sum keeps an extreme start from
  // overflowing.
  long long from = start < 0 ? size + start : start;
  if (from < 0 || from > size) return std::string();
  // A negative length also means the rest of the text. The next line cuts a length that is too
  // long: size 5, from 2 and length 10 give 3.
  long long count = length <= 0 ? size - from : length;
  if (count > size - from) count = size - from;
  return text.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

std::string BoolToText(bool value) { return value ? "1" : "0"; }

std::string TrimRight(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    char c = text[end - 1];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    --end;
  }
  return text.substr(0, end);
}

std::string FormatDouble(double value) {
  char buffer[400];  // "%.0f" of the largest double has 309 digits
  snprintf(buffer, sizeof(buffer), "%.0f", value);
  return buffer;
}

std::string FormatFloat(float value) {
  char buffer[64];
  // Nine significant digits are enough for any finite float to read back as the same value.
  snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
  return buffer;
}

std::string FormatInt(int value) {
  char buffer[16];
  snprintf(buffer, sizeof(buffer), "%d", value);
  return buffer;
}

std::string UpperFirst(const std::string& text) {
  std::string result = text;
  if (!result.empty()) result[0] = UpperAscii(result[0]);
  return result;
}

void FolderOfPath(std::string& path) {
  // A Linux path has no drive letter, and upper-casing its first character could
  // change a relative path, so only the cut is made.
  // "piece.snrl" typed in its own folder: not a folder "piece.snrl/".
  if (path.empty()) return;
  size_t at = path.rfind('/');
  if (at == std::string::npos) {
    path = "./";
  } else {
    path.resize(at + 1);
  }
}

std::string FolderOf(std::string path) {
  FolderOfPath(path);
  return path;
}

std::string PathFromFolder(const std::string& folder, const std::string& path) {
  if (path.empty() || path[0] == '/' || folder.empty()) return path;
  size_t start = 0;
  // "././/a.snrl" moves start to 2, then 4, then past the extra slash to 5, leaving "a.snrl". A
  // leading "../" does not match and stays.
  while (path.compare(start, 2, "./") == 0) {
    start += 2;
    while (start < path.size() && path[start] == '/') ++start;
  }
  return folder + (folder.back() == '/' ? "" : "/") + path.substr(start);
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts and a folder does not.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return access(path.c_str(), R_OK) == 0;
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  bytes->clear();
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes->append(chunk, got);
  fclose(file);
  return true;
}

std::string TextFromFileBytes(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() + 1);
  size_t lineStart = 0;
  while (lineStart < bytes.size()) {
    size_t lineEnd = bytes.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = bytes.size();
    size_t contentEnd = lineEnd;
    // Only a CR directly before an LF is dropped. "a\r\nb\r" becomes "a\nb\r\n", because the last
    // piece has no LF and keeps its CR.
    if (lineEnd < bytes.size() && contentEnd > lineStart && bytes[contentEnd - 1] == '\r') --contentEnd;
    text.append(bytes, lineStart, contentEnd - lineStart);
    text.push_back('\n');
    lineStart = lineEnd + 1;
  }
  return text;
}

std::string ReadTextFile(const std::string& path) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return std::string();
  return TextFromFileBytes(bytes);
}

bool WriteTextFile(const std::string& path, const std::string& text, bool append) {
  FILE* file = fopen(path.c_str(), append ? "ab" : "wb");
  if (!file) return false;
  bool written = true;
  size_t pieceStart = 0;
  // The <= lets text ending in "\n" make one last pass with an empty piece, which leaves through
  // the break.
  while (pieceStart <= text.size() && written) {
    size_t lineEnd = text.find('\n', pieceStart);
    size_t pieceEnd = lineEnd == std::string::npos ? text.size() : lineEnd;
    size_t count = pieceEnd - pieceStart;
    if (count && fwrite(text.data() + pieceStart, 1, count, file) != count) written = false;
    if (lineEnd == std::string::npos) break;
    if (written && fwrite("\r\n", 1, 2, file) != 2) written = false;
    pieceStart = lineEnd + 1;
  }
  // fclose flushes buffered bytes, so a full disk may show up only here.
  if (fclose(file) != 0) written = false;
  return written;
}

bool CopyFileContents(const std::string& source, const std::string& target) {
  FILE* in = fopen(source.c_str(), "rb");
  // Source and target must be different files, since this open empties the target before anything
  // is read.
  FILE* out = fopen(target.c_str(), "wb");
  bool copied = in && out;
  if (in && out) {
    char chunk[8192];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), in)) > 0) {
      if (fwrite(chunk, 1, got, out) != got) {
        copied = false;
        break;
      }
    }
    // fread returns 0 both at the end of the file and on an error, and ferror tells them apart.
    if (ferror(in)) copied = false;
  }
  if (in) fclose(in);
  if (out && fclose(out) != 0) copied = false;
  return copied;
}


bool SyncFolderOf(const std::string& path) {
  std::string folder = path;
  FolderOfPath(folder);
  if (folder.empty()) folder = ".";
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  // close may change errno, so the value left by fsync is put back for the caller.
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return synced;
}

bool WriteFileDurably(const std::string& path, const std::string& bytes, const char** failedCall) {
  const char* failed = nullptr;
  // The temporary file shares the folder of path, so the rename stays within one directory.
  // APP::RemoveLeftoverHistoryParts looks for this same ".part" ending, so change both together.
  const std::string temporary = path + ".part";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failed = "open";
  } else {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        // A write that returns 0 sets no errno, so one is supplied for callers that report the
        // reason.
        if (written == 0) errno = EIO;
        failed = "write";
        break;
      }
      // write may take only part of the data: if 4096 of 10000 bytes go out, the next pass sends
      // the remaining 5904.
      done += static_cast<size_t>(written);
    }
    // The bytes reach the disk before the name moves, so a crash leaves the old file or the new one.
    if (!failed && fsync(fd) != 0) failed = "fsync";
    // An earlier failure's errno must outlive close. Only when close is the first call to fail
    // does its own errno stand.
    const int savedErrno = errno;
    if (close(fd) != 0 && !failed) {
      failed = "close";
    } else {
      errno = savedErrno;
    }
    if (!failed && rename(temporary.c_str(), path.c_str()) != 0) failed = "rename";
  }
  // A failed open leaves fd negative, and then there is no temporary file of this call to remove.
  if (failed && fd >= 0) {
    const int savedErrno = errno;
    unlink(temporary.c_str());
    errno = savedErrno;
  }
  if (!failed && !SyncFolderOf(path)) failed = "fsync of the folder";
  // On success the caller's pointer becomes null. Otherwise it points to a string literal, which
  // needs no freeing.
  if (failedCall) *failedCall = failed;
  return failed == nullptr;
}

std::string CrLfBytes(const std::string& text) {
  std::string bytes;
  // Reserves room for about one line break per 16 characters; text with shorter lines just makes
  // the string grow.
  bytes.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}
