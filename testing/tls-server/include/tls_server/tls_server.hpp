#pragma once

// A scripted HTTPS server for tests, on 127.0.0.1 at a port the system picks. Each connection gets
// one answer and is closed. Unknown targets answer 404.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tls_test {

// Which certificate the server shows.
enum class Leaf : std::uint8_t {
  Good,       // 127.0.0.1 and localhost, from the test authority
  OtherCa,    // the same names, from a second authority
  WrongName,  // another host name, from the test authority
  Expired,    // the good names, expired yesterday
};

// The test authority's certificate as a PEM file, for a client to trust.
void write_ca_file(const std::filesystem::path& path);

struct Route {
  enum class Pace : std::uint8_t {
    Whole,                 // the answer at once
    StallBeforeHandshake,  // the connection is taken and nothing more happens
    StallAfterHandshake,   // the request is read and nothing is answered
    Drip,                  // the head at once, then a byte of the body every 100 ms
  };
  int status = 200;
  std::string body;
  bool declare_length = true;
  Pace pace = Pace::Whole;
  std::vector<std::string> headers;  // added to the head, e.g. "Location: /x"
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::string> headers;  // "Name: value", as received
};

class TlsServer {
 public:
  explicit TlsServer(Leaf leaf = Leaf::Good);
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;
  ~TlsServer();

  void route(const std::string& target, Route route);
  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port>/"
  std::string base() const;
  std::vector<RecordedRequest> requests() const;

 private:
  void accept_loop();
  void serve(int fd);
  bool wait_stopped(int ms);

  struct Context;
  std::unique_ptr<Context> context_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace tls_test
