/*
 * Runs one HTTPS GET through libcurl's easy interface. get builds the header list, points the body
 * and progress callbacks at one Transfer record on its own stack, sets the protocol, TLS and time
 * options, performs the exchange and turns the outcome into the body or a failure text. The body
 * callback counts bytes against the request's limit and the progress callback polls the cancel
 * flag; both read the same Transfer only while the exchange runs.
 */
#include "launcher/online/https_client.hpp"

#include <curl/curl.h>

#include <memory>

#include <fmt/format.h>

namespace launcher {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The state both callbacks share during one perform; too_large tells get that a stopped write was
// the byte limit and not some other failure.
struct Transfer {
  std::vector<std::uint8_t> body;
  std::size_t limit = 0;
  bool too_large = false;
  const std::atomic<bool>* cancel = nullptr;
};

// A declared length is only a hint: the limit is counted here, so an undeclared body is held too.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Written as limit minus held rather than held plus n, so a huge n cannot wrap; the body only
  // grows within the limit, so the subtraction cannot go below zero. With a limit of 10 and 8
  // bytes held, a 3-byte chunk is refused, and returning 0 makes curl end the exchange with a
  // write error.
  if (n > transfer.limit - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.insert(transfer.body.end(), data, data + n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transfer = *static_cast<Transfer*>(user);
  // A nonzero return aborts the exchange, so a cancel takes effect at curl's next progress call
  // rather than at once.
  return transfer.cancel != nullptr && transfer.cancel->load() ? 1 : 0;
}

}  // namespace

// Only the addresses come from the build's definitions; the limits and times keep their defaults.
OnlineConfig OnlineConfig::production() {
  OnlineConfig config;
  config.raw_base = TELLAN_TRANSLATIONS_BASE;
  config.api_base = TELLAN_RELEASE_API;
  config.owner = TELLAN_PROJECT_OWNER;
  config.accept = TELLAN_RELEASE_ACCEPT;
  return config;
}

void init_https() { curl_global_init(CURL_GLOBAL_DEFAULT); }

HttpsBody HttpsClient::get(const HttpsRequest& request) const {
  const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return base::Unexpected(std::string("the HTTPS client could not start"));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const std::string& header : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
    if (grown == nullptr) return base::Unexpected(std::string("out of memory"));
    // On failure the old list stays owned and is freed on return; on success ownership moves from
    // the old head to the grown one, so the list is freed once.
    static_cast<void>(headers.release());
    headers.reset(grown);
  }

  Transfer transfer;
  transfer.limit = request.byte_limit;
  transfer.cancel = cancel_;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  // A zero limit, the request's default, gives curl no time limit.
  const auto time_ms = static_cast<long>(request.time_limit.count());
  // The first option curl refuses stops the chain, and get then fails without sending anything;
  // redirects are not followed, and VERIFYHOST 2 checks the host name against the certificate.
  bool set = curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_URL, request.address.c_str()) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, time_ms) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
             curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
  if (set && headers) set = curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  if (set && ca_file_) {
    const std::string ca = ca_file_->string();
    // The search folder is cleared so that only the given file's authorities are trusted.
    set = curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str()) == CURLE_OK &&
          curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!set) return base::Unexpected(std::string("the HTTPS client refused its settings"));

  const CURLcode done = curl_easy_perform(e);
  // Checked before the result code, because a stop at the limit also makes the perform fail and
  // the size text is the clearer message.
  if (transfer.too_large) return base::Unexpected(fmt::format("response larger than {} bytes", request.byte_limit));
  if (done != CURLE_OK) {
    // The error buffer holds curl's detailed text when it wrote one; otherwise the code's general
    // text is used.
    return base::Unexpected(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(done)));
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 2xx fails with its number, a 3xx too, since redirects are left unfollowed.
  if (status < 200 || status > 299) return base::Unexpected(fmt::format("HTTP status {}", status));
  return std::move(transfer.body);
}

}  // namespace launcher
