// A small HTTP server on 127.0.0.1 for the download tests: it answers one
// connection at a time from a table of canned replies, on its own thread.
// Only the tests include this header.
#ifndef POLYCART_FETCH_TESTSERVER_H_
#define POLYCART_FETCH_TESTSERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace polycart::fetch::testing {

/// One canned reply.
struct Reply {
  std::string Head;  ///< status line and headers, without the blank line
  std::string Body;
  /// Send nothing at all (the client's time limit must end the request).
  bool Silent = false;
  /// Announce Body plus this many bytes that never come.
  size_t Missing = 0;
};

/// A reply with status 200 and the body.
inline Reply OK(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()), body};
}

class TestServer {
 public:
  /// Serves routes (by request path; others get 404) on a free loopback
  /// port. Proxy settings of the environment are cleared so that requests
  /// go straight to it.
  explicit TestServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    for (const char* v :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      ::unsetenv(v);
    }
    ::setenv("no_proxy", "127.0.0.1", 1);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~TestServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  /// "PATH USER-AGENT" of every request so far.
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> l(mu_);
    return requests_;
  }

  /// A loopback port on which nothing listens.
  static int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }

  // Waits until the client hangs up, the server stops or 5 seconds pass.
  void waitForHangUp(int c) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[256];
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0 && ::recv(c, buf, sizeof buf, 0) <= 0) return;
    }
  }

  void handle(int c) {
    std::string req;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, static_cast<size_t>(n));
    }
    size_t sp = req.find(' ');
    std::string path = req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
    std::string agent;
    if (size_t ua = req.find("User-Agent: "); ua != std::string::npos) {
      agent = req.substr(ua + 12, req.find("\r\n", ua) - ua - 12);
    }
    {
      std::lock_guard<std::mutex> l(mu_);
      requests_.push_back(path + " " + agent);
    }
    auto it = routes_.find(path);
    Reply r =
        it != routes_.end() ? it->second : Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""};
    if (r.Silent) return waitForHangUp(c);
    std::string head = r.Head;
    if (r.Missing) {
      head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.Body.size() + r.Missing);
    }
    std::string out = head + "\r\nConnection: close\r\n\r\n" + r.Body;
    ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    if (r.Missing) waitForHangUp(c);
  }

  std::map<std::string, Reply> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace polycart::fetch::testing

#endif  // POLYCART_FETCH_TESTSERVER_H_
