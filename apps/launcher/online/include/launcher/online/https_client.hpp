#pragma once

// The launcher's one HTTPS client: a GET over TLS 1.2 or later with the peer and its host name
// always verified, a whole-exchange time limit, a byte limit counted as the body arrives, no
// redirects, and a flag that cancels a running exchange. Only 2xx answers count.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace launcher {

// Where the online services are and how much they may send. An empty address makes every job of
// that service fail at once without a request.
struct OnlineConfig {
  std::string raw_base;  // the translation files' base address: https, ends with "/"
  std::string api_base;  // the release service's API address (a trailing "/" is dropped)
  std::string owner;     // the project owner's account name there
  std::string accept;    // the release service's JSON media type
  // The certificate authorities to trust: none means the system's roots.
  std::optional<std::filesystem::path> ca_file;
  std::size_t index_limit = 65536;
  std::size_t po_limit = 16777216;
  std::size_t tags_limit = 262144;
  std::chrono::milliseconds download_time{30000};
  std::chrono::milliseconds release_time{10000};

  // The build's settings.
  static OnlineConfig production();
};

struct HttpsRequest {
  std::string address;
  std::vector<std::string> headers;  // "Name: value"
  std::size_t byte_limit = 0;
  std::chrono::milliseconds time_limit{0};
};

using HttpsBody = base::Expected<std::vector<std::uint8_t>, std::string>;
// A GET as the jobs see it; tests put a fake in place of the client.
using HttpsFetch = std::function<HttpsBody(const HttpsRequest&)>;

// Once, on the main thread, before any request; never undone (a job may still be inside the
// library when the process ends).
void init_https();

class HttpsClient {
 public:
  // `cancel` (may be null) ends a running exchange when it becomes true.
  HttpsClient(std::optional<std::filesystem::path> ca_file, const std::atomic<bool>* cancel)
      : ca_file_(std::move(ca_file)), cancel_(cancel) {}

  // The whole body, or a readable failure text.
  [[nodiscard]] HttpsBody get(const HttpsRequest& request) const;

 private:
  std::optional<std::filesystem::path> ca_file_;
  const std::atomic<bool>* cancel_;
};

}  // namespace launcher
