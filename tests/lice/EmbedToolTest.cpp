// The resource embedder refuses bad input with a clear message and leaves no table behind.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

namespace {

// Runs the embedder through the shell and judges it by exit status, printed text and whether the
// output file exists. The refused cases come first and leave no output, so the file found at the
// end is the work of the good run.
struct ToolRun {
  int status;
  std::string output;
};

ToolRun RunTool(const std::string& args) {
  // The arguments go in unquoted, so the shell splits them and strips the quotes in a case like
  // 'a"b.png'; stderr joins the pipe so messages there are captured too.
  const std::string command = std::string(LICE_EMBED_TOOL) + " " + args + " 2>&1";
  ToolRun run = {-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
  const int status = pclose(pipe);
  // Death by signal gives -1, which also passes a non-zero check, so the message match is what
  // tells a refusal from a crash.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(EmbedTool, RefusesBadInputWithAMessage) {
  const std::string out = std::string(SONOREL_TEST_OUTPUT_DIR) + "/embed_refused.cpp";
  const std::string png = SONOREL_KNOWN_PNG;
  const std::string not_png = std::string(SONOREL_TEST_OUTPUT_DIR) + "/embed_not_png.txt";
  FILE* f = fopen(not_png.c_str(), "w");
  ASSERT_NE(nullptr, f);
  fputs("plain text, long enough to have a signature's worth of bytes\n", f);
  fclose(f);
  const struct {
    std::string args, message;
  } cases[] = {
      {"1 a.png /no/such/file.png", "cannot read /no/such/file.png"},
      {"1 a.png " + not_png, "is not a PNG file"},
      {"x1 a.png " + png, "bad resource id \"x1\""},
      {"-5 a.png " + png, "bad resource id \"-5\""},
      {"1 a.png " + png + " 1 b.png " + png, "resource id 1 given twice"},
      {"1 'a\"b.png' " + png, "characters that are not allowed"},
      {"1 a.png", "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // A table left by an earlier run would fail the Exists check below.
    remove(out.c_str());
    const ToolRun run = RunTool(out + " " + c.args);
    EXPECT_NE(0, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.message)) << run.output;
    EXPECT_FALSE(Exists(out));
  }
  // And good input makes the table.
  const ToolRun good = RunTool(out + " 7 known.png " + png);
  EXPECT_EQ(0, good.status) << good.output;
  EXPECT_TRUE(Exists(out));
}

}  // namespace
