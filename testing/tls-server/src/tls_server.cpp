#include "tls_server/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "test_pki.hpp"

namespace tls_test {
namespace {

// Aborts rather than throwing, so a setup failure ends the test process with the failing call
// named on stderr.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "test server: %s failed\n", what);
  std::abort();
}

// Any status not listed gets the placeholder phrase, so a route with 418 answers "HTTP/1.1 418
// Status".
std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// The head is split on CRLF. "GET /a HTTP/1.1" gives method "GET" and target "/a". Each later
// non-empty line is kept whole as a header, without splitting name from value.
RecordedRequest parse_head(const std::string& head) {
  RecordedRequest request;
  std::size_t start = 0;
  bool first = true;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(start, end - start);
    start = end + 2;
    if (first) {
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a + 1);
      request.method = line.substr(0, a);
      if (a != std::string::npos) request.target = line.substr(a + 1, b - a - 1);
      first = false;
    } else if (!line.empty()) {
      request.headers.push_back(line);
    }
  }
  return request;
}

// SSL_write may send fewer bytes than asked, so this loops until all are sent. It returns false on
// the first call that sends nothing, such as when the peer has gone or the 5 s send timeout has
// passed.
bool write_all(SSL* ssl, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Owns the SSL_CTX for the server's lifetime, so OpenSSL stays out of the public header.
struct TlsServer::Context {
  SSL_CTX* ctx = nullptr;
  ~Context() { SSL_CTX_free(ctx); }
};

TlsServer::TlsServer(Leaf leaf) : context_(std::make_unique<Context>()) {
  // A client that gives up mid-answer must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  const Pki& pki = test_pki();
  context_->ctx = SSL_CTX_new(TLS_server_method());
  if (context_->ctx == nullptr) fail("SSL_CTX_new");
  SSL_CTX_set_min_proto_version(context_->ctx, TLS1_2_VERSION);
  // Whichever leaf is chosen, it is paired with the same leaf_key.
  if (SSL_CTX_use_certificate(context_->ctx, pki.leaf(leaf)) != 1) fail("SSL_CTX_use_certificate");
  if (SSL_CTX_use_PrivateKey(context_->ctx, pki.leaf_key) != 1) fail("SSL_CTX_use_PrivateKey");

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back into port_ for base().
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
  if (::listen(listener_, 16) != 0) fail("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
  port_ = ntohs(address.sin_port);
  // Started last, so the thread only ever sees a ready ctx and listener_.
  acceptor_ = std::thread([this] { accept_loop(); });
}

TlsServer::~TlsServer() {
  // Setting stop_ makes the acceptor quit within one 20 ms poll, so workers_ no longer grows once
  // it is joined. Shutting down the open sockets then wakes workers blocked in SSL_read or
  // SSL_write, and stalled workers notice stop_ within 10 ms.
  stop_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // This uses shutdown, not close, because each fd stays owned by its worker, which closes it in
    // finish.
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& worker : workers_) worker.join();
  ::close(listener_);
}

// Replaces any earlier route for the same target. A route set while serving applies to heads read
// after it.
void TlsServer::route(const std::string& target, Route route) {
  std::lock_guard lock(mutex_);
  routes_[target] = std::move(route);
}

std::string TlsServer::base() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<RecordedRequest> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Checks stop_ every 10 ms and returns true as soon as the server is stopping, so stalls and drips
// end promptly at destruction.
bool TlsServer::wait_stopped(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (stop_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return stop_;
}

void TlsServer::accept_loop() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // With 5 s timeouts, a client that never sends or never reads makes SSL_read or SSL_write
    // fail, and the worker finishes.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TlsServer::serve(int fd) {
  SSL* ssl = SSL_new(context_->ctx);
  SSL_set_fd(ssl, fd);
  // The fd is removed from open_ under the lock before it is closed. This way the destructor never
  // shuts down a closed fd number that a new socket may have reused.
  const auto finish = [&] {
    SSL_free(ssl);
    ERR_clear_error();
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
    ::close(fd);
  };
  // What to do is only known once the request is read, except for a stall before the handshake:
  // that one is the route of every request while it is the only one.
  {
    std::unique_lock lock(mutex_);
    const auto stall = routes_.find("*");
    if (stall != routes_.end() && stall->second.pace == Route::Pace::StallBeforeHandshake) {
      lock.unlock();
      wait_stopped(60000);
      finish();
      return;
    }
  }
  // A failed handshake, for example a client rejecting the certificate, just closes the
  // connection, and nothing is recorded.
  if (SSL_accept(ssl) != 1) {
    finish();
    return;
  }
  std::string head;
  char buffer[4096];
  // Reading stops at the blank line or at 64 KiB. Any body bytes read along with the head are
  // ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    finish();
    return;
  }
  RecordedRequest request = parse_head(head.substr(0, end));
  Route route{.status = 404, .body = "not found"};
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before routing, so requests that then stall still show in
    // requests().
    requests_.push_back(request);
    if (const auto found = routes_.find(request.target); found != routes_.end()) route = found->second;
    else if (const auto any = routes_.find("*"); any != routes_.end()) route = any->second;
  }
  if (route.pace == Route::Pace::StallAfterHandshake) {
    wait_stopped(60000);
    finish();
    return;
  }
  std::string answer = "HTTP/1.1 " + std::to_string(route.status) + " " + reason(route.status) + "\r\n";
  // Without Content-Length, the client can only find the end of the body when the connection
  // closes.
  if (route.declare_length) answer += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
  for (const std::string& header : route.headers) answer += header + "\r\n";
  answer += "Connection: close\r\n\r\n";
  // Drip sends the head at once, then one body byte every 100 ms, so a 3-byte body takes about 300
  // ms. It ends early on stop or a failed write and skips SSL_shutdown.
  if (route.pace == Route::Pace::Drip) {
    bool open = write_all(ssl, answer);
    for (std::size_t i = 0; open && i < route.body.size(); ++i) {
      if (wait_stopped(100)) break;
      open = write_all(ssl, route.body.substr(i, 1));
    }
  } else if (write_all(ssl, answer + route.body)) {
    // close_notify is sent only after a complete, non-drip answer.
    SSL_shutdown(ssl);
  }
  finish();
}

}  // namespace tls_test
