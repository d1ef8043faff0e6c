// Checks the shared string routines and the byte-exact CR LF file round trip.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Helpers.h"

namespace {

// Holds the expected results of the string and file routines as tables: each row is an input with
// its answer, and a loop runs the routine on the rows and mostly prints the input on a mismatch.
// The file tests work in a TempDir that its destructor removes again. They look at the disk
// through ReadBytes and WriteBytes, which translate nothing, so a line-end mistake in
// WriteTextFile cannot be hidden by the same mistake in ReadTextFile.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the final name over the X letters, so this must be a writable array and not a
    // pointer to a literal; path then keeps its own copy.
    char pattern[] = "/tmp/sonorel-helpers-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    std::string command = "rm -rf '" + path + "'";
    // The result is looked at but not acted on: a folder that cannot be removed does not fail a
    // test.
    if (system(command.c_str()) != 0) {
    }
  }
  std::string File(const char* name) const { return path + "/" + name; }
};

// A file that cannot be opened gives "<missing>", so a check for "" passes only when the file is
// there and empty.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "<missing>";
  // An int, not a char: the byte 0xFF comes back as 255 and stays distinct from EOF, so binary
  // content is not cut short.
  int c;
  while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
  fclose(file);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  // ASSERT leaves only this function, which must return void for it; the calling test carries on
  // with the failure recorded.
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

TEST(Helpers, PrefixTests) {
  struct Case {
    // The text is the side that may be shorter: ".DL" counts as a start of ".dll", while ".dlls"
    // runs past its end and does not. An empty text matches too.
    const char* text;
    const char* literal;
    bool lower;
    bool no_case;
  };
  const Case cases[] = {
      {".DL", ".dll", true, true},          {".dlls", ".dll", false, false},
      {"", ".dll", true, true},             {".SNRL", ".snrl", true, true},
      {".snrx", ".snrl", false, false},     {"Tracks/", "tracks/x", true, true},
      {"\xC4", "\xE4", false, false},       // only ASCII letters change case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrefixLower(c.text, c.literal), c.lower) << c.text << " vs " << c.literal;
    EXPECT_EQ(IsPrefixNoCase(c.text, c.literal), c.no_case) << c.text << " vs " << c.literal;
  }
  // IsPrefixNoCase lower-cases both sides; IsPrefixLower expects a lower-case literal.
  EXPECT_TRUE(IsPrefixNoCase("abc", "ABCD"));
  EXPECT_FALSE(IsPrefixLower("abc", "ABCD"));
}

// The cut is at the last token, and the token itself goes to neither half: "x::y::z" gives "x::y"
// and "z". Without a token both routines return the whole text, so "no token" comes back twice,
// whereas "key=" has an empty second half.
TEST(Helpers, SplitAtLastToken) {
  struct Case {
    const char* text;
    const char* token;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"a=b=c", "=", "a=b", "c"},
      {"no token", "=", "no token", "no token"},
      {"/home/u/Tracks/Gen_x64.so", "/", "/home/u/Tracks", "Gen_x64.so"},
      {"key=", "=", "key", ""},
      {"=value", "=", "", "value"},
      {"x::y::z", "::", "x::y", "z"},
      {"", "=", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBefore(c.text, c.token), c.before) << c.text;
    EXPECT_EQ(TextAfter(c.text, c.token), c.after) << c.text;
  }
}

// A negative start counts from the end: in the 12 characters of "/p/song.snrl", -5 means index 7,
// which gives ".snrl". Length 0 means up to the end, and a length that is too great stops there,
// so 4 and 99 on "abcdef" give "ef".
TEST(Helpers, SubString) {
  struct Case {
    const char* text;
    int start;
    int length;
    const char* expected;
  };
  const Case cases[] = {
      {"/p/song.snrl", -5, 0, ".snrl"},
      {"abcdef", 0, 6, "abcdef"},
      {"abcdef", 2, 2, "cd"},
      {"abcdef", 4, 99, "ef"},
      {"abcdef", 0, 0, "abcdef"},
      {"abcdef", 6, 0, ""},
      {"abcdef", -1, 0, "f"},
      {"abcdef", -6, 3, "abc"},
      // Out of range: never equal to the extension the caller compares against.
      {".so", -7, 0, ""},
      {"abc", 10, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SubString(c.text, c.start, c.length), c.expected) << c.text << " " << c.start << " " << c.length;
  }
}

TEST(Helpers, Formatting) {
  struct Case {
    // Filled while the table is built, so routines with different argument types share one loop.
    // The smallest int is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
    std::string got;
    const char* expected;
  };
  const Case cases[] = {
      {FormatDouble(48000.0), "48000"},     {FormatDouble(2.5), "2"},  // round half to even, as printf
      {FormatDouble(-0.4), "-0"},           {FormatDouble(1e20), "100000000000000000000"},
      {FormatFloat(0.1f), "0.100000001"},   {FormatFloat(1.0f), "1"},
      {FormatFloat(-0.375f), "-0.375"}, {FormatInt(-2147483647 - 1), "-2147483648"},
      {FormatInt(0), "0"},                  {BoolToText(true), "1"},
      {BoolToText(false), "0"},             {UpperFirst("kestrel"), "Kestrel"},
      {UpperFirst(""), ""},                 {UpperFirst("1abc"), "1abc"},
      {TrimRight("value \r\n"), "value"},   {TrimRight(" \t"), ""},
      {TrimRight("  lead stays\t"), "  lead stays"}, {TrimRight("a\r\nb\n"), "a\r\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // Nine significant digits give every float back exactly.
  for (float value : {0.1f, 1.0f / 3.0f, 123456.789f, 1e-30f, 3.4028235e38f}) {
    // Compared with == on purpose: 0.1f is written as 0.100000001, and strtof must round that to
    // the very same float. 3.4028235e38f is the greatest finite float, so a text rounded too far
    // up would read back as infinity.
    EXPECT_EQ(strtof(FormatFloat(value).c_str(), nullptr), value);
  }
}

// A bare file name (a project typed in its own folder) lies in the current folder; it is never a
// folder of its own name.
TEST(Helpers, FolderOfPath) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/opt/sonorel/bin/Sonorel_x64", "/opt/sonorel/bin/"},
      {"/Sonorel_x64", "/"},
      {"piece.snrl", "./"},
      {"./piece.snrl", "./"},
      {"bin/tool", "bin/"},  // relative paths keep their case
      {"/a/b/", "/a/b/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // FolderOfPath changes its argument in place and so needs a string of its own; FolderOf
    // returns the folder instead, and both must agree. The folder keeps its closing slash, so a
    // file name can be appended directly.
    std::string path = c.path;
    FolderOfPath(path);
    EXPECT_EQ(path, c.folder) << c.path;
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

// Exactly one slash joins the two parts, whether or not the folder ends in one. Leading "./" steps
// are dropped, even as ".//./", but "../" stays as written and is not resolved. An empty path
// stays empty and does not become the folder.
TEST(Helpers, PathFromFolder) {
  struct Case {
    const char* folder;
    const char* path;
    const char* whole;
  };
  const Case cases[] = {
      {"/home/me/pieces", "piece.snrl", "/home/me/pieces/piece.snrl"},
      {"/home/me/pieces/", "piece.snrl", "/home/me/pieces/piece.snrl"},
      {"/home/me", "./pieces/piece.snrl", "/home/me/pieces/piece.snrl"},
      {"/home/me", ".//./piece.snrl", "/home/me/piece.snrl"},
      {"/home/me", "../you/piece.snrl", "/home/me/../you/piece.snrl"},
      {"/", "piece.snrl", "/piece.snrl"},
      {"/home/me", "/tmp/piece.snrl", "/tmp/piece.snrl"},  // from the root already
      {"/home/me", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PathFromFolder(c.folder, c.path), c.whole) << c.folder << " " << c.path;
}

// Writing puts a CR before each LF, even where one stands already; reading turns CR LF into LF and
// ends the last line if it is open. So "x\r\ny" is stored as "x\r\r\ny" and comes back as
// "x\r\ny\n", while an empty text stays empty both ways.
TEST(Helpers, TextFilesWriteCrLfAndReadBack) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* stored;    // exact bytes on disk
    const char* read_back; // what ReadTextFile gives
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb", "a\nb\n"},
      {"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
      {"", "", ""},
      {"\n\n", "\r\n\r\n", "\n\n"},
      {"log line\r", "log line\r", "log line\r\n"},  // a lone CR stays a CR
      {"x\r\ny", "x\r\r\ny", "x\r\ny\n"},             // CR LF pair reads as LF, once
  };
  for (const Case& c : cases) {
    std::string path = dir.File("t.txt");
    // The rows share one file, and false replaces what the row before left in it.
    ASSERT_TRUE(WriteTextFile(path, c.text, false)) << c.text;
    EXPECT_EQ(ReadBytes(path), c.stored) << c.text;
    EXPECT_EQ(ReadTextFile(path), c.read_back) << c.text;
  }

  std::string log = dir.File("log.txt");
  ASSERT_TRUE(WriteTextFile(log, "one\n", false));
  ASSERT_TRUE(WriteTextFile(log, "two\n", true));
  EXPECT_EQ(ReadBytes(log), "one\r\ntwo\r\n");
  // Shorter than the two lines already there, so any old bytes left behind would show.
  ASSERT_TRUE(WriteTextFile(log, "three", false));
  EXPECT_EQ(ReadBytes(log), "three");

  // Bytes of every value survive, including zero bytes and high bytes.
  std::string binary("k\0\xff\xe4=v", 6);
  ASSERT_TRUE(WriteTextFile(log, binary, false));
  // None of the six bytes is an LF, so the only difference after the round trip is the LF that
  // reading adds.
  EXPECT_EQ(ReadTextFile(log), binary + "\n");

  EXPECT_FALSE(WriteTextFile(dir.File("missing/x.txt"), "a", false));
  EXPECT_FALSE(WriteTextFile(dir.path, "a", false));  // a folder is no file
  // A missing file reads like an empty one; the result alone does not tell them apart.
  EXPECT_EQ(ReadTextFile(dir.File("missing.txt")), "");
}

TEST(Helpers, FullDiskIsReportedAsFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Writes to /dev/full fail for lack of space. The long text overflows a usual output buffer and
  // fails while writing; the short one below may fail only when the buffer is flushed, so that
  // step's result has to count as well.
  EXPECT_FALSE(WriteTextFile("/dev/full", std::string(100000, 'a'), false));
  EXPECT_FALSE(WriteTextFile("/dev/full", "a\n", true));
}

TEST(Helpers, FileExistsAndCopy) {
  TempDir dir;
  std::string source = dir.File("src.ini");
  // Both kinds of line end and a zero byte: a copy that translated text or stopped at the zero
  // would differ. The length 11 is given because the constructor would otherwise end at that zero.
  std::string bytes("a=1\r\nb=2\n\0c", 11);
  WriteBytes(source, bytes);

  EXPECT_TRUE(FileExists(source));
  EXPECT_FALSE(FileExists(dir.File("none.ini")));
  EXPECT_FALSE(FileExists(dir.path));  // folders are not files
  EXPECT_FALSE(FileExists(""));

  std::string target = dir.File("dst.ini");
  WriteBytes(target, "old content that is longer than the source");
  EXPECT_TRUE(CopyFileContents(source, target));
  EXPECT_EQ(ReadBytes(target), bytes);

  // A missing source still leaves an emptied target, and says it failed.
  EXPECT_FALSE(CopyFileContents(dir.File("none.ini"), target));
  EXPECT_EQ(ReadBytes(target), "");
  EXPECT_FALSE(CopyFileContents(source, dir.File("no/such/folder.ini")));
}

}  // namespace
