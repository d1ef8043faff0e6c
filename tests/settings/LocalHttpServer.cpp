// A one-thread HTTP server on 127.0.0.1 for upload tests: records each request, answers a set status.
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

// Binds a loopback port, then serves one connection at a time on a background thread until the
// destructor stops it. Serve reads a request up to its Content-Length, stores it, runs
// before_answer, and only then replies and closes. Requests and the server thread share the stored
// list under lock_. A test has to set before_answer before it sends anything, since the thread
// reads it without that lock.
static int BindLocal(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one, so parallel
  // runs don't collide.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Returns 0 when no port could be bound.
int UnusedLocalPort() {
  int port = 0;
  int fd = BindLocal(&port);
  if (fd >= 0) close(fd);
  return port;
}

LocalHttpServer::LocalHttpServer(int status) : status_(status) {
  listen_fd_ = BindLocal(&port_);
  // Without a listening socket no thread starts, which is why the destructor checks joinable.
  if (listen_fd_ >= 0 && listen(listen_fd_, 4) == 0) thread_ = std::thread(&LocalHttpServer::Serve, this);
}

LocalHttpServer::~LocalHttpServer() {
  // The flag comes first, then the join, and the socket is closed last because Serve may still be
  // polling it.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string LocalHttpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<ReceivedRequest> LocalHttpServer::Requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void LocalHttpServer::Serve() {
  while (!stopping_) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    // The 50 ms limit brings the loop back to stopping_ even when no client connects.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int client = accept(listen_fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::string data;
    size_t header_end = std::string::npos;
    size_t content_length = 0;
    char chunk[4096];
    while (true) {
      pollfd readable{client, POLLIN, 0};
      // A client silent for 5 seconds ends the read; whatever arrived is still recorded, with
      // empty fields if the headers never completed.
      if (poll(&readable, 1, 5000) <= 0) break;
      ssize_t got = recv(client, chunk, sizeof(chunk), 0);
      if (got <= 0) break;
      data.append(chunk, static_cast<size_t>(got));
      if (header_end == std::string::npos) {
        // Searches all data so far, so a blank line split between two reads is found.
        header_end = data.find("\r\n\r\n");
        if (header_end != std::string::npos) {
          std::string headers = data.substr(0, header_end);
          for (size_t at = 0; at < headers.size();) {
            size_t end = headers.find("\r\n", at);
            if (end == std::string::npos) end = headers.size();
            std::string line = headers.substr(at, end - at);
            // Header names are case-insensitive; strtoul skips the space after the colon.
            if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) content_length = strtoul(line.c_str() + 15, nullptr, 10);
            at = end + 2;
          }
        }
      }
      // The 4 is the blank line's CR LF CR LF: headers of 26 bytes and a body of 5 are complete at
      // 35.
      if (header_end != std::string::npos && data.size() >= header_end + 4 + content_length) break;
    }
    ReceivedRequest request;
    if (header_end != std::string::npos) {
      size_t first_end = data.find("\r\n");
      request.request_line = data.substr(0, first_end);
      request.headers = data.substr(first_end + 2, header_end - first_end - 2);
      request.body = data.substr(header_end + 4);
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Stored before the answer goes out, so a client that has its answer can count on finding
      // the request in Requests.
      requests_.push_back(request);
    }
    if (before_answer) before_answer();
    char answer[160];
    int length = snprintf(answer, sizeof(answer), "HTTP/1.1 %d Status\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
                          status_);
    // MSG_NOSIGNAL keeps a client that has already hung up from killing the test process with
    // SIGPIPE.
    if (send(client, answer, static_cast<size_t>(length), MSG_NOSIGNAL) < 0) {
    }
    close(client);
  }
}
