/*
 * Exercises the HTTPS client and the request builders against a local TLS server that is trusted
 * through a test CA file. The tests cover status handling, redirects that are not followed,
 * certificate and scheme refusals, exact byte limits with and without a declared length, timeouts,
 * the cancel flag, and the exact headers each request carries. The server's recorded requests show
 * whether anything reached HTTP at all. The last test pins the production limits and the
 * release-tag request built from a config.
 */
#include "launcher/online/https_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launcher/online/release_check.hpp"
#include "launcher/online/translations.hpp"
#include "online_test_support.hpp"
#include "tls_server/tls_server.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::HttpsBody;
using launcher::HttpsClient;
using launcher::HttpsRequest;
using online_test::TempDir;
using tls_test::Leaf;
using tls_test::Route;
using tls_test::TlsServer;

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears proxy settings so requests go straight to the local server, whose certificate chains
    // to the CA file written here.
    online_test::unset_proxies();
    launcher::init_https();
    tls_test::write_ca_file(ca_);
  }

  // The null second argument means no cancel flag. The default limit of 65536 equals the index
  // limit.
  HttpsBody get(const TlsServer& server, std::string_view path, std::size_t limit = 65536,
                std::chrono::milliseconds time = 5000ms) const {
    return HttpsClient(ca_, nullptr)
        .get(HttpsRequest{.address = server.base() + std::string(path), .byte_limit = limit, .time_limit = time});
  }

  launcher::OnlineServices services(const TlsServer& server) const {
    launcher::OnlineConfig config;
    config.raw_base = server.base();
    config.api_base = server.base();
    config.owner = "owner";
    config.accept = "application/json";
    config.ca_file = ca_;
    return launcher::make_online_services(config);
  }

  TempDir dir_;
  std::filesystem::path ca_ = dir_ / "ca.pem";
};

TEST_F(HttpsClientTest, ABodyArrivesWholeAndOtherStatusesFail) {
  TlsServer server;
  server.route("/ok", Route{.body = "hello\nworld"});
  server.route("/undeclared", Route{.body = "no length", .declare_length = false});
  server.route("/gone", Route{.status = 404, .body = "x"});
  server.route("/broken", Route{.status = 500, .body = "x"});
  server.route("/moved", Route{.status = 301, .body = "", .headers = {"Location: /ok"}});

  auto ok = get(server, "ok");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(std::string(ok->begin(), ok->end()), "hello\nworld");
  auto undeclared = get(server, "undeclared");
  ASSERT_TRUE(undeclared) << undeclared.error();
  EXPECT_EQ(std::string(undeclared->begin(), undeclared->end()), "no length");

  // Every status other than success fails with its number, and 301 is not followed to its
  // Location.
  const std::pair<const char*, const char*> failures[] = {
      {"gone", "HTTP status 404"}, {"broken", "HTTP status 500"}, {"moved", "HTTP status 301"}};
  for (const auto& [path, text] : failures) {
    auto result = get(server, path);
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error(), text);
  }
  // The redirect was not followed.
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(HttpsClientTest, UntrustedCertificatesAndTheSystemRootsFail) {
  // Each leaf fails in the handshake, so the server records no HTTP request at all.
  for (const Leaf leaf : {Leaf::OtherCa, Leaf::WrongName, Leaf::Expired}) {
    TlsServer server(leaf);
    server.route("/ok", Route{.body = "secret"});
    auto result = get(server, "ok");
    ASSERT_FALSE(result) << static_cast<int>(leaf);
    EXPECT_FALSE(result.error().empty());
    EXPECT_TRUE(server.requests().empty()) << static_cast<int>(leaf);
  }
  TlsServer server;
  server.route("/ok", Route{.body = "secret"});
  // With no CA file the client does not trust the test CA, so even a valid test certificate is
  // refused.
  auto production = HttpsClient(std::nullopt, nullptr)
                        .get(HttpsRequest{.address = server.base() + "ok", .byte_limit = 100, .time_limit = 5000ms});
  EXPECT_FALSE(production);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsClientTest, AnHttpAddressFailsWithoutARequest) {
  TlsServer server;
  // The same server over plain http is refused before connecting, and the error names the scheme.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/ok";
  auto result = HttpsClient(ca_, nullptr).get(HttpsRequest{.address = plain, .byte_limit = 100, .time_limit = 5000ms});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("http"), std::string::npos) << result.error();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpsClientTest, TheByteLimitPassesAndOneMoreFails) {
  TlsServer server;
  struct Case {
    const char* path;
    std::size_t size;
    bool declared;
    std::size_t limit;
    bool passes;
  };
  // The limits match the index, translation and tag-list limits. Exactly the limit passes and one
  // more byte fails, whether or not the length is declared up front.
  const Case cases[] = {
      {"index", 65536, true, 65536, true},         {"index-over", 65537, true, 65536, false},
      {"index-bare", 65536, false, 65536, true},   {"index-bare-over", 65537, false, 65536, false},
      {"po", 16777216, true, 16777216, true},      {"po-over", 16777217, false, 16777216, false},
      {"tags-over", 262145, false, 262144, false},
  };
  for (const Case& c : cases) {
    server.route(std::string("/") + c.path, Route{.body = std::string(c.size, 'a'), .declare_length = c.declared});
    auto result = get(server, c.path, c.limit);
    EXPECT_EQ(result.has_value(), c.passes) << c.path;
    if (result) {
      EXPECT_EQ(result->size(), c.size) << c.path;
    } else {
      // The error names the limit itself, not the body size.
      EXPECT_EQ(result.error(), "response larger than " + std::to_string(c.limit) + " bytes") << c.path;
    }
  }
}

TEST_F(HttpsClientTest, StallsAndADripTimeOut) {
  // Stalling before the handshake, stalling after it, and a slow drip must all hit the 300 ms
  // limit. A drip shows the limit covers the whole exchange and not only the gaps between bytes.
  for (const Route::Pace pace :
       {Route::Pace::StallBeforeHandshake, Route::Pace::StallAfterHandshake, Route::Pace::Drip}) {
    TlsServer server;
    server.route("*", Route{.body = std::string(100, 'a'), .pace = pace});
    const auto start = std::chrono::steady_clock::now();
    auto result = get(server, "slow", 65536, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(result) << static_cast<int>(pace);
    // curl says "timed out", or "SSL connection timeout" when a loaded machine is still in the handshake.
    EXPECT_TRUE(result.error().find("timed out") != std::string::npos ||
                result.error().find("timeout") != std::string::npos)
        << result.error();
    // The 20 s bound is loose on purpose: it only proves the exchange ended without waiting on the
    // server.
    EXPECT_LT(took, 20s);
  }
}

TEST_F(HttpsClientTest, TheCancelFlagEndsAStalledExchange) {
  TlsServer server;
  server.route("*", Route{.pace = Route::Pace::StallAfterHandshake});
  std::atomic<bool> cancel{false};
  // Sets the flag after 200 ms, long before the 30 s time limit.
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  auto result = HttpsClient(ca_, &cancel).get(
      HttpsRequest{.address = server.base() + "slow", .byte_limit = 100, .time_limit = 30000ms});
  canceller.join();
  EXPECT_FALSE(result);
  // Finishing well under 30 s shows the flag, not the time limit, ended the exchange.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(HttpsClientTest, RequestsCarryOnlyTheirOwnHeaders) {
  TlsServer server;
  server.route("/po/languages.json", Route{.body = R"({"languages":[]})"});
  server.route("/repos/owner/re-voraks-tellan/tags?per_page=100", Route{.body = R"([{"name":"v0.9.0"}])"});
  // The raw base and the API base both point at the same server, so both requests can be recorded
  // together.
  const auto online = services(server);
  ASSERT_TRUE(launcher::http_get_text(online, "po/languages.json", 65536));
  auto tags = launcher::fetch_release_tags(online);
  ASSERT_TRUE(tags) << tags.error();

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(requests[0].method, "GET");
  // The index request carries only Host and a generic Accept. No User-Agent or configured Accept
  // leaks into it from the tag request.
  EXPECT_EQ(requests[0].headers, (std::vector<std::string>{host, "Accept: */*"}));
  EXPECT_EQ(requests[1].target, "/repos/owner/re-voraks-tellan/tags?per_page=100");
  // The tag request adds the User-Agent and the configured Accept, and its target is built from
  // the owner with per_page=100.
  EXPECT_EQ(requests[1].headers, (std::vector<std::string>{host, "User-Agent: re-voraks-tellan-launcher/0.8.0",
                                                           "Accept: application/json"}));
}

TEST_F(HttpsClientTest, ATagListThatIsNotUtf8Fails) {
  TlsServer server;
  // The body is valid JSON except for one 0xFF byte. Unlike the language index, the tag list is
  // refused rather than repaired.
  server.route("/repos/owner/re-voraks-tellan/tags?per_page=100", Route{.body = "[{\"name\":\"v1.0.0\xff\"}]"});
  auto tags = launcher::fetch_release_tags(services(server));
  ASSERT_FALSE(tags);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(OnlineConfig, ProductionValues) {
  const launcher::OnlineConfig defaults;
  EXPECT_EQ(defaults.index_limit, 65536u);
  EXPECT_EQ(defaults.po_limit, 16777216u);
  EXPECT_EQ(defaults.tags_limit, 262144u);
  EXPECT_EQ(defaults.download_time, std::chrono::seconds(30));
  EXPECT_EQ(defaults.release_time, std::chrono::seconds(10));
  // The production config names no CA file, so it relies on the default roots that the earlier
  // test shows refuse the test CA.
  EXPECT_FALSE(launcher::OnlineConfig::production().ca_file);

  launcher::OnlineConfig config;
  config.api_base = "https://api.example.test/";
  config.owner = "someone";
  config.accept = "application/x.test+json";
  const HttpsRequest request = launcher::release_tags_request(config);
  // The address is api_base followed directly by the repository path, so api_base carries the
  // trailing slash.
  EXPECT_EQ(request.address, "https://api.example.test/repos/someone/re-voraks-tellan/tags?per_page=100");
  EXPECT_EQ(request.headers, (std::vector<std::string>{"User-Agent: re-voraks-tellan-launcher/0.8.0",
                                                       "Accept: application/x.test+json"}));
  EXPECT_EQ(request.byte_limit, 262144u);
  EXPECT_EQ(request.time_limit, std::chrono::seconds(10));
}

}  // namespace
