// A one-shot HTTP server on 127.0.0.1 for the tests that download or upload: it answers a
// fixed list of requests, one answer per connection, in order, keeps each request it
// received (headers and body), and stops by itself when no request comes for a few
// seconds. An answer may also stall (headers and part of the body, then nothing) to show
// what ends a stuck transfer, or be sent as raw bytes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A socket listening on 127.0.0.1 at a port of the system's choosing: the port, or 0 with
// the socket (if any) left in listener for the caller to close.
inline uint16_t ListenOnLoopback(int& listener) {
  listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

struct LoopbackAnswer {
  LoopbackAnswer(int status_, std::string body_ = {}, std::string headers_ = {}, bool stall_ = false)
      : status(status_), body(std::move(body_)), headers(std::move(headers_)), stall(stall_) {}
  int status = 200;
  std::string body;
  std::string headers;   // extra header lines, each ending "\r\n"
  bool stall = false;    // send the headers and the body, then hold the connection silent
  bool raw = false;      // body is the whole response as it goes on the wire
};

class LoopbackServer {
 public:
  // `patience`: how long, in milliseconds, it waits for each request before it stops; a
  // program started from scratch may take a while to ask.
  explicit LoopbackServer(std::vector<LoopbackAnswer> answers, int patience = 5000)
      : answers_(std::move(answers)), patience_(patience) {
    Start();
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Running() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Waits for the server to finish (all answers given or idle), then closes it.
  void Stop() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  // Stops at once, unasked answers left unsent: for a test whose client is done.
  void Finish() {
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    Stop();
  }
  // The requests received so far, whole.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t RequestCount() const { return Requests().size(); }

 private:
  void Start() {
    port_ = ListenOnLoopback(listener_);
    if (port_ == 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  static bool Ready(int descriptor, int milliseconds = 5000) {
    pollfd waiting{descriptor, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 1;
  }
  static void WriteAll(int connection, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = send(connection, data, size, MSG_NOSIGNAL);
      if (n <= 0) return;
      data += n;
      size -= size_t(n);
    }
  }
  std::string ReadRequest(int connection) {
    std::string request;
    char buffer[4096];
    size_t bodyStart = std::string::npos, bodyLength = 0;
    while (Ready(connection)) {
      ssize_t count = read(connection, buffer, sizeof buffer);
      if (count <= 0) break;
      request.append(buffer, size_t(count));
      if (bodyStart == std::string::npos) {
        size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        bodyStart = end + 4;
        const char* field = strcasestr(request.c_str(), "\r\nContent-Length:");
        bodyLength = field ? std::strtoul(field + 17, nullptr, 10) : 0;
      }
      if (request.size() >= bodyStart + bodyLength) break;
    }
    return request;
  }
  void Serve() {
    for (const LoopbackAnswer& answer : answers_) {
      if (!Ready(listener_, patience_)) return;
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string request = ReadRequest(connection);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
      }
      if (answer.raw) {
        WriteAll(connection, answer.body.data(), answer.body.size());
      } else {
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + (answer.status == 200 ? " OK" : " Other") +
                           "\r\nContent-Length: " + std::to_string(answer.body.size() + (answer.stall ? 1000 : 0)) +
                           "\r\n" + answer.headers + "Connection: close\r\n\r\n";
        WriteAll(connection, head.data(), head.size());
        WriteAll(connection, answer.body.data(), answer.body.size());
        // Silent until the client gives up (or a minute passes).
        if (answer.stall) Ready(connection, 60000);
      }
      close(connection);
    }
  }

  std::vector<LoopbackAnswer> answers_;
  int patience_ = 5000;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};
