// A one-thread HTTP server on 127.0.0.1 for upload tests: records each request, answers a set status.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ReceivedRequest {
  std::string request_line;  // e.g. "POST /exceptions.php HTTP/1.1"
  std::string headers;       // raw header lines, CR LF separated
  std::string body;
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(int status);
  ~LocalHttpServer();
  int port() const { return port_; }
  std::string host() const;  // "127.0.0.1:<port>"
  std::vector<ReceivedRequest> Requests();
  // Runs on the server thread after a request is read and before the answer is sent.
  std::function<void()> before_answer;

 private:
  void Serve();
  int status_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int UnusedLocalPort();
