// The audio-error log "exceptions.log": one line per failing PortAudio call, and its upload.
#include "ErrorLog.h"

#include <curl/curl.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "App.h"
#include "Helpers.h"
#include "WinSys.h"

// Records failing audio calls in a local log and sends that log to a web server as a form.
// LogAudioError appends under the application lock; UploadErrorLog reads the file, has
// ErrorLogFormBody encode it and HttpPostForm post it, then takes the same lock to remove what was
// sent. A failed post leaves the file untouched, so its lines go out with a later upload.
const char kMakerWebSite[] = "www.kestrova.com";
const char kProgramVersion[] = "2.7";
const char* ErrorLogUploadHost = kMakerWebSite;

static const char kErrorLogFile[] = "exceptions.log";
static const char kUploadPath[] = "exceptions.php";
static const char kUploadUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/86.0.4240.183 Safari/537.36 "
    "OPR/72.0.3815.21";

void APP::LogAudioError(int code, const char* file, int line, const char* function) {
  if (code == 0) return;
  // The lock keeps a new line from landing between the upload's second read of the file and its
  // delete or rewrite, where it would be lost.
  EnterCriticalSection(&Lock);
  std::string path = ProgramFilePath(kErrorLogFile, false);
  FILE* log = fopen(path.c_str(), "ab");
  if (log) {
    std::string source = TextAfter(file ? file : "", "/");
    fprintf(log, "[%s:%d:%s] audio err: %d\r", source.c_str(), line, function ? function : "", code);
    fclose(log);
  }
  LeaveCriticalSection(&Lock);
}

std::string OsQueryString() {
  int major = 0, minor = 0;
  WinSysOsVersionNumbers(&major, &minor);
  char text[64];
  snprintf(text, sizeof(text), "os=Linux&os_code=%u.%u", static_cast<unsigned>(major), static_cast<unsigned>(minor));
  return text;
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  // The byte must be unsigned: 0xC3 then gives the indexes 12 and 3, hence %C3, where a signed
  // char could index before kHex.
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 15]);
    }
  }
  return encoded;
}

std::string ErrorLogFormBody(const std::string& logText) {
  // Only the log text needs encoding, since the other values hold just letters, digits and dots.
  return OsQueryString() + "&ver=" + kProgramVersion + "&info=" + UrlEncode(logText);
}

static size_t DiscardResponse(char*, size_t size, size_t count, void*) { return size * count; }

bool HttpPostForm(const char* host, const char* path, const std::string& body) {
  static std::once_flag curlReady;
  // The global set-up must run once before any handle is used, even when several threads post at
  // the same time.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CURL* curl = curl_easy_init();
  if (!curl) {
    printf("WinHttp Error %d has occurred.\n", static_cast<int>(CURLE_FAILED_INIT));
    return false;
  }
  std::string url = std::string("http://") + (host ? host : "") + "/" + (path ? path : "");
  struct curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  // An empty Expect header stops libcurl from asking for a 100-continue answer and waiting for it
  // before it sends a larger body.
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
#endif
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUploadUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so body must outlive the transfer; the size set next spares it
  // from looking for a terminating zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // Without a callback libcurl would write the answer to stdout; returning less than the full size
  // would abort the transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardResponse);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);

  CURLcode result = curl_easy_perform(curl);
  long status = 0;
  if (result == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The list is not copied by libcurl either, so it can be freed only after the transfer has
  // ended.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);

  // Only a 2xx answer means the server took the log; anything else keeps it for a later run.
  if (result != CURLE_OK) {
    printf("WinHttp Error %d has occurred.\n", static_cast<int>(result));
    return false;
  }
  if (status < 200 || status > 299) {
    printf("WinHttp Error %d has occurred.\n", static_cast<int>(status));
    return false;
  }
  return true;
}

// Worker job 1. The file is read and posted without the application lock; after a 2xx answer
// only the bytes that were sent are removed, so lines logged meanwhile stay for the next upload.
void APP::UploadErrorLog() {
  std::string path = ProgramFilePath(kErrorLogFile, false);
  std::string sent;
  ReadFileBytes(path, &sent);
  // The raw bytes stay in sent, because the comparison after the post is made against the file's
  // bytes, not the converted text.
  std::string body = ErrorLogFormBody(TextFromFileBytes(sent));
  if (!HttpPostForm(ErrorLogUploadHost, kUploadPath, body)) return;

  EnterCriticalSection(&Lock);
  std::string now;
  // The log is cut only if it still begins with the sent bytes. If 300 bytes were sent and 380 are
  // there now, the last 80 remain; a log that was replaced or shortened meanwhile is left alone.
  if (ReadFileBytes(path, &now) && now.compare(0, sent.size(), sent) == 0) {
    if (now.size() == sent.size()) {
      DeleteFileA(path.c_str());
    } else {
      // Lines added since the send stay; a failed write keeps the whole log, to be sent again.
      WriteFileDurably(path, now.substr(sent.size()), nullptr);
    }
  }
  LeaveCriticalSection(&Lock);
}
