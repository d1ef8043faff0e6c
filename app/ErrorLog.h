// The audio-error log's upload form and the system identification sent with it.
#pragma once

#include <string>

extern const char kMakerWebSite[];  // host name of the maker's web site
extern const char kProgramVersion[];  // "2.7", sent as "ver"
// Where the error log is posted ("host" or "host:port"); kMakerWebSite unless a test points it elsewhere.
extern const char* ErrorLogUploadHost;

// "os=Linux&os_code=<major>.<minor>" of the running kernel.
std::string OsQueryString();

// Percent-encodes every byte except ASCII letters, digits and "-._~" (upper-case hex, no "+").
std::string UrlEncode(const std::string& text);

// The form posted by the upload job for the given log text.
std::string ErrorLogFormBody(const std::string& logText);

// One HTTP POST of a form body to http://host/path. True only when the server answered 2xx.
bool HttpPostForm(const char* host, const char* path, const std::string& body);
