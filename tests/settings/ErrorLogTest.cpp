// The audio-error log lines, the upload form and the upload against a local HTTP server.
#include <sys/utsname.h>

#include "ErrorLog.h"
#include "LocalHttpServer.h"
#include "SettingsTestSupport.h"

namespace {

// Checks how audio errors become lines in exceptions.log, how that text is encoded into a form,
// and when an upload removes it. Log contents are compared as whole files, with "<missing>"
// standing for no file. The upload tests point ErrorLogUploadHost at a port on this machine, call
// UploadErrorLog, then look at what the server received and what is left on disk.
class ErrorLog : public ScratchAppTest {
 protected:
  void TearDown() override {
    // The tests leave this pointing into a local string that is gone once the test body returns,
    // so it is reset before the base class tears down.
    ErrorLogUploadHost = kMakerWebSite;
    ScratchAppTest::TearDown();
  }
};

// Takes the first two numbers of the kernel release, so "6.8.0-45-generic" gives "6.8"; if uname
// fails the result is "0.0".
std::string KernelVersion() {
  struct utsname name;
  int major = 0, minor = 0;
  if (uname(&name) == 0) sscanf(name.release, "%d.%d", &major, &minor);
  return std::to_string(major) + "." + std::to_string(minor);
}

TEST_F(ErrorLog, LinesEndWithACarriageReturnAndZeroIsNeverLogged) {
  App->LogAudioError(0, "app/Footer", 178, "APP::OpenAudio");
  EXPECT_EQ(ReadBytes(Path("exceptions.log")), "<missing>");

  App->LogAudioError(-9996, "app/App", 372, "APP::ClickMenu");
  App->LogAudioError(-9988, "app/App", 374, "APP::ClickMenu");
  // Only the last part of the source path reaches the log: "/build/src/app/Export" is written as
  // "Export".
  App->LogAudioError(-10000, "/build/src/app/Export", 147, "APP::Render");
  App->LogAudioError(0, "app/App", 377, "APP::ClickMenu");
  EXPECT_EQ(ReadBytes(Path("exceptions.log")),
            "[App:372:APP::ClickMenu] audio err: -9996\r"
            "[App:374:APP::ClickMenu] audio err: -9988\r"
            "[Export:147:APP::Render] audio err: -10000\r");
}

TEST_F(ErrorLog, UrlEncodeKeepsOnlyUnreservedBytes) {
  struct Case {
    // A std::string can carry a zero byte; the case that has one passes its length of 3, as the
    // text would otherwise end at that byte.
    std::string text;
    const char* encoded;
  };
  const Case cases[] = {
      {"azAZ09-._~", "azAZ09-._~"},
      {" =&+", "%20%3D%26%2B"},
      {"\r\n", "%0D%0A"},
      {"[Footer:178:APP::OpenAudio]", "%5BFooter%3A178%3AAPP%3A%3AOpenAudio%5D"},
      {"\xc3\xa4", "%C3%A4"},  // each byte of a UTF-8 character by itself
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"/?#%", "%2F%3F%23%25"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

TEST_F(ErrorLog, FormBodyIdentifiesTheSystem) {
  EXPECT_EQ(OsQueryString(), "os=Linux&os_code=" + KernelVersion());
  EXPECT_EQ(ErrorLogFormBody(""), "os=Linux&os_code=" + KernelVersion() + "&ver=2.7&info=");
  EXPECT_EQ(ErrorLogFormBody("[Footer:178:APP::OpenAudio] audio err: -9999\r\n"),
            "os=Linux&os_code=" + KernelVersion() +
                "&ver=2.7&info=%5BFooter%3A178%3AAPP%3A%3AOpenAudio%5D%20audio%20err%3A%20-9999%0D%0A");
}

TEST_F(ErrorLog, UploadDeletesTheLogOnlyAfterA2xxAnswer) {
  struct Case {
    int status;
    bool deleted;
  };
  // A redirect counts as a failure too: after 302 the log has to stay.
  const Case cases[] = {{200, true}, {204, true}, {404, false}, {500, false}, {302, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Written anew for each case, because a 2xx answer in the case before has removed it.
    WriteBytes(Path("exceptions.log"), "[Footer:184:APP::OpenAudio] audio err: -9985\r");
    LocalHttpServer server(c.status);
    ASSERT_NE(server.port(), 0);
    std::string host = server.host();
    // Only the pointer is stored, so host must outlive the UploadErrorLog call.
    ErrorLogUploadHost = host.c_str();
    App->UploadErrorLog();

    std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "POST /exceptions.php HTTP/1.1");
    EXPECT_NE(requests[0].headers.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(requests[0].headers.find("User-Agent: Mozilla/5.0 (Windows NT 10.0)"), std::string::npos);
    // The log line ends in a lone carriage return, but the form carries %0D%0A: line ends are sent
    // as CR LF.
    EXPECT_EQ(requests[0].body, "os=Linux&os_code=" + KernelVersion() +
                                    "&ver=2.7&info=%5BFooter%3A184%3AAPP%3A%3AOpenAudio%5D%20audio%20err%3A%20-9985%0D%0A");
    EXPECT_EQ(ReadBytes(Path("exceptions.log")) == "<missing>", c.deleted);
  }
}

TEST_F(ErrorLog, UploadWithoutServerOrLogLosesNothing) {
  WriteBytes(Path("exceptions.log"), "[App:372:APP::ClickMenu] audio err: -9996\r");
  // Nothing listens on this port, so the connection fails and the log must stay byte for byte.
  std::string host = "127.0.0.1:" + std::to_string(UnusedLocalPort());
  ErrorLogUploadHost = host.c_str();
  App->UploadErrorLog();
  EXPECT_EQ(ReadBytes(Path("exceptions.log")), "[App:372:APP::ClickMenu] audio err: -9996\r");

  // No log file: the form is still sent, with an empty "info".
  DeleteFileA(Path("exceptions.log").c_str());
  LocalHttpServer server(200);
  host = server.host();
  // Set again because assigning to host may have moved its text, leaving the earlier pointer
  // stale.
  ErrorLogUploadHost = host.c_str();
  App->UploadErrorLog();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "os=Linux&os_code=" + KernelVersion() + "&ver=2.7&info=");
  EXPECT_EQ(ReadBytes(Path("exceptions.log")), "<missing>");
}

TEST_F(ErrorLog, LinesLoggedDuringTheUploadAreKept) {
  WriteBytes(Path("exceptions.log"), "[App:372:APP::ClickMenu] audio err: -9996\r");
  LocalHttpServer server(200);
  // Runs on the server thread while the upload waits for its answer, so the new line lands after
  // the old text was sent. Deleting the whole file on success would lose it; only the uploaded
  // part may go.
  server.before_answer = [] { App->LogAudioError(-9999, "app/Footer", 178, "APP::OpenAudio"); };
  std::string host = server.host();
  ErrorLogUploadHost = host.c_str();
  App->UploadErrorLog();
  EXPECT_EQ(ReadBytes(Path("exceptions.log")), "[Footer:178:APP::OpenAudio] audio err: -9999\r");
}

}  // namespace
