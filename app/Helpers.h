// Small string and whole-file routines shared by the project, settings and log code.
#pragma once

#include <string>

// Case tests walk the first argument only: the lower-cased text must match the
// literal (or a beginning of it); an empty text gives true.
bool IsPrefixLower(const std::string& text, const char* lowerLiteral);
bool IsPrefixNoCase(const std::string& a, const std::string& b);

// Split at the LAST occurrence of token; the whole text when the token does not occur.
std::string TextBefore(const std::string& text, const std::string& token);
std::string TextAfter(const std::string& text, const std::string& token);

// start < 0 counts from the end; length 0 means to the end; a length past the end stops there.
// A start that lies before the beginning or past the end gives an empty text.
std::string SubString(const std::string& text, int start, int length);

std::string BoolToText(bool value);                   // "1" / "0"
std::string TrimRight(const std::string& text);       // strips trailing " \t\r\n"
std::string FormatDouble(double value);               // "%.0f"
std::string FormatFloat(float value);                 // "%.9g"
std::string FormatInt(int value);                     // "%d"
std::string UpperFirst(const std::string& text);      // ASCII only

// Keeps the path up to and including its last "/"; a bare file name lies in the current folder,
// "./"; an empty path stays empty.
void FolderOfPath(std::string& path);
// The same, as a new text.
std::string FolderOf(std::string path);

// A path given relative to `folder` (a command-line argument and the folder the program was
// started in) as a path from the root: leading "./" parts are dropped; a path from the root and an
// empty one are kept as they are.
std::string PathFromFolder(const std::string& folder, const std::string& path);

// True when path names a regular file that can be opened for reading.
bool FileExists(const std::string& path);

// Reads every byte of the file into *bytes; false when it cannot be opened.
bool ReadFileBytes(const std::string& path, std::string* bytes);

// The text-mode reading of file bytes: a CR LF pair becomes LF and every line, the last one
// too, ends with "\n".
std::string TextFromFileBytes(const std::string& bytes);

// Reads the whole file as text: lines end at LF, a CR LF pair reads as LF, and every line
// (the last one too) is followed by "\n". Empty text when the file cannot be opened.
std::string ReadTextFile(const std::string& path);

// Writes text with every "\n" stored as CR LF, emptying the file first or appending.
// True only when the file opened, every byte was written and it closed cleanly.
bool WriteTextFile(const std::string& path, const std::string& text, bool append);

// Byte-for-byte copy; the target is emptied or created even when the source is missing.
// False when the source or target cannot be opened or a write fails.
bool CopyFileContents(const std::string& source, const std::string& target);

// Syncs the folder that holds path, so a rename made in it survives a crash. False (errno set)
// when the folder cannot be opened or synced.
bool SyncFolderOf(const std::string& path);

// Replaces the file at path with bytes, durably: a temporary file beside it is opened, written,
// synced and closed, renamed over path, and the folder is synced. Every step is checked; on a
// failure the temporary file is removed, the old file stays as it was, *failedCall (when given)
// names the call that failed and errno tells why.
bool WriteFileDurably(const std::string& path, const std::string& bytes, const char** failedCall);

// The bytes of text as a text-mode write stores them: every "\n" becomes CR LF.
std::string CrLfBytes(const std::string& text);
