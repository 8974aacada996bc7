// Downloads into a settings folder: the files left after success and after every failure.

#include <gtest/gtest.h>

#include "launcher/online/translations.hpp"
#include "online_test_support.hpp"
#include "tls_server/tls_server.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using launcher::DownloadMessage;
using launcher::Language;
using online_test::TempDir;
using tls_test::Leaf;
using tls_test::Route;
using tls_test::TlsServer;

// The index entry downloaded by every test. Its file is fetched under the server's base address.
const Language kFrench{"fr", "Français", "po/fr.po"};
// The content placed before each test, so a test can tell whether a failure overwrote the file.
constexpr std::string_view kOlder = "older file\n";

class DownloadTest : public ::testing::Test {
 protected:
  // Clears proxy settings so requests go straight to the local server. Writes the CA file that the
  // client is told to trust. Writes the older fr.po to be replaced.
  void SetUp() override {
    online_test::unset_proxies();
    launcher::init_https();
    tls_test::write_ca_file(ca_);
    fs::create_directories(folder_);
    online_test::write_text(folder_ / "fr.po", kOlder);
  }

  // The default five-second limit is generous. The failure cases pass 300 ms so a stalled server
  // ends quickly.
  DownloadMessage download(const TlsServer& server, std::chrono::milliseconds time = 5000ms) {
    launcher::OnlineConfig config;
    config.raw_base = server.base();
    config.ca_file = ca_;
    config.download_time = time;
    return launcher::download_translation(launcher::make_online_services(config), kFrench, folder_);
  }

  // Only the older file, unchanged.
  void expect_untouched(const char* what) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"fr.po"}) << what;
    // The check is guarded so a test that turned fr.po into something else reports a failed
    // expectation rather than a read error.
    if (fs::is_regular_file(folder_ / "fr.po")) {
      EXPECT_EQ(online_test::read_text(folder_ / "fr.po"), kOlder) << what;
    }
  }

  TempDir dir_;
  fs::path ca_ = dir_ / "ca.pem";
  fs::path folder_ = dir_ / "settings";
};

// std::get throws if the message is not a Translation, which would fail the test.
const base::Expected<fs::path, std::string>& file_of(const DownloadMessage& message) {
  return std::get<DownloadMessage::Translation>(message.kind).file;
}

TEST_F(DownloadTest, ADownloadReplacesTheOlderFile) {
  TlsServer server;
  server.route("/po/fr.po", Route{.body = std::string(online_test::kPo)});
  const DownloadMessage message = download(server);
  ASSERT_TRUE(file_of(message)) << file_of(message).error();
  EXPECT_EQ(*file_of(message), folder_ / "fr.po");
  EXPECT_EQ(online_test::read_text(folder_ / "fr.po"), online_test::kPo);
  // Exactly one entry means no temporary file was left beside the replaced one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(DownloadTest, EveryFailureLeavesTheOlderFileAlone) {
  struct Case {
    const char* name;
    Leaf leaf;
    Route route;
  };
  const Case cases[] = {
      {"bad certificate", Leaf::OtherCa, Route{.body = std::string(online_test::kPo)}},
      {"404", Leaf::Good, Route{.status = 404, .body = std::string(online_test::kPo)}},
      {"oversize", Leaf::Good, Route{.body = std::string(16777217, '#'), .declare_length = false}},
      {"stall", Leaf::Good, Route{.pace = Route::Pace::StallAfterHandshake}},
      {"not UTF-8", Leaf::Good, Route{.body = std::string(online_test::kPo) + "# \xff\n"}},
      {"no messages", Leaf::Good, Route{.body = "# nothing\n"}},
  };
  for (const Case& c : cases) {
    TlsServer server(c.leaf);
    server.route("*", c.route);
    const DownloadMessage message = download(server, 300ms);
    EXPECT_FALSE(file_of(message)) << c.name;
    expect_untouched(c.name);
  }
  // The file with no messages says so.
  TlsServer server;
  server.route("*", Route{.body = "# nothing\n"});
  // The exact text shows the refusal came from the message-count check and not from an earlier
  // step.
  EXPECT_EQ(file_of(download(server)).error(), "the file has no translated messages");
}

TEST_F(DownloadTest, AFolderInTheWayLeavesNoTemporaryFile) {
  fs::remove(folder_ / "fr.po");
  // A non-empty directory where fr.po should go makes the replacement fail after all the checks on
  // the content have passed.
  fs::create_directory(folder_ / "fr.po");
  online_test::write_text(folder_ / "fr.po" / "inside", "x");
  auto saved = launcher::check_downloaded_translation(online_test::bytes_of(online_test::kPo), "fr", folder_);
  EXPECT_FALSE(saved);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"fr.po"});
  EXPECT_TRUE(fs::is_directory(folder_ / "fr.po"));
}

TEST_F(DownloadTest, AnUnsafeCodeNamesNoFile) {
  // Each code is refused before any folder or file is touched.
  for (const char* code : {"../fr", "a/b", "fr.po", ""}) {
    EXPECT_FALSE(launcher::check_downloaded_translation(online_test::bytes_of(online_test::kPo), code, folder_))
        << code;
  }
  expect_untouched("unsafe codes");
}

TEST_F(DownloadTest, AFolderThatDoesNotExistYetIsMade) {
  // Two levels that do not exist yet, made by create_directories.
  const fs::path deeper = dir_ / "a" / "b";
  auto saved = launcher::check_downloaded_translation(online_test::bytes_of(online_test::kPo), "fr", deeper);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(online_test::read_text(deeper / "fr.po"), online_test::kPo);
}

}  // namespace
