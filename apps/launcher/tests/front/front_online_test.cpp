// The front screen with the real online jobs against a loopback server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "formats/header.hpp"
#include "front_fakes.hpp"
#include "golden_table.hpp"
#include "launcher/front/front_loop.hpp"
#include "launcher/online/https_client.hpp"
#include "launcher/online/jobs.hpp"
#include "tls_server/tls_server.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::FrontPage;
using launcher::Language;
using tls_test::Route;
using tls_test::TlsServer;
namespace keys = launcher_test::keys;

// A PO catalogue with a UTF-8 header entry and one entry under context "port/launcher/translation"
// mapping "Translation" to "Traduction". The first test looks that text up after loading, and the
// second compares the written fr.po byte for byte with this string.
constexpr std::string_view kFrenchPo =
    "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
    "msgctxt \"port/launcher/translation\"\nmsgid \"Translation\"\nmsgstr \"Traduction\"\n";

// Builds a languages.json body with `count` entries. Entry 0 is always fr/Français/po/fr.po; entry
// i after it is "l<i>", "Language <i>", "po/l<i>.po". Commas go only between entries, so count 2
// gives two objects joined by one comma, and count 0 gives {"languages":[]}.
std::string index_of(std::size_t count) {
  std::string text = R"({"languages":[)";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string code = i == 0 ? "fr" : "l" + std::to_string(i);
    const std::string name = i == 0 ? "Français" : "Language " + std::to_string(i);
    if (i > 0) text += ",";
    text += R"({"code":")" + code + R"(","name":")" + name + R"(","file":"po/)" + code + R"(.po"})";
  }
  return text + "]}";
}

class FrontOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy variables are cleared so the environment cannot send the client's requests through a
    // proxy instead of straight to the loopback server.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    launcher::init_https();
    // The CA written here is the file start() passes as config.ca_file, so the client can accept
    // the test server's certificate.
    tls_test::write_ca_file(ca_);
  }
  // Each test must leave its background jobs cancelled and finished within 60 s. Otherwise a job
  // could still run against a harness and server that are being torn down.
  void TearDown() override { EXPECT_TRUE(online_.jobs->cancel_and_wait(60000ms)); }

  // The harness with the real jobs of services over the server.
  void start(const TlsServer& server, std::chrono::milliseconds time = 20000ms) {
    // Both bases point at the one server, so its routes must cover the file paths (/po/...) and
    // the tag listing (/repos/owner/...). The one `time` limit bounds downloads and the release
    // check alike.
    launcher::OnlineConfig config;
    config.raw_base = server.base();
    config.api_base = server.base();
    config.owner = "owner";
    config.accept = "application/json";
    config.ca_file = ca_;
    config.download_time = time;
    config.release_time = time;
    online_ = launcher::make_online_services(config);
    // Only the three online hooks are taken from the real environment; every other part of h_.env
    // keeps the harness fakes. h_.start() comes last so the loop starts with these hooks in place.
    const launcher::FrontEnv real = launcher::default_front_env(h_.dumps, h_.err, online_);
    h_.env.start_release_check = real.start_release_check;
    h_.env.fetch_languages = real.fetch_languages;
    h_.env.download_translation = real.download_translation;
    h_.start();
  }

  // Frames until `done` holds, for at most twenty seconds (a loaded sanitizer run can be slow to shake
  // hands); how many frames that took.
  template <typename Done>
  int frames_until(Done done) {
    // Each turn runs one frame with no input, then sleeps 5 ms so the background jobs can
    // progress. The closing EXPECT reports a timeout as a failure but still returns the frame
    // count.
    const auto until = std::chrono::steady_clock::now() + 60s;
    int frames = 0;
    while (!done() && std::chrono::steady_clock::now() < until) {
      h_.turn({});
      ++frames;
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(done());
    return frames;
  }

  // dir_ is declared before ca_ because ca_'s initializer uses it, and members are initialized in
  // declaration order.
  launcher_test::TempDir dir_;
  std::filesystem::path ca_ = dir_ / "ca.pem";
  launcher_test::FrontHarness h_;
  // Replaced by start(); TearDown cancels the jobs through it.
  launcher::OnlineServices online_;
};

TEST_F(FrontOnline, ALanguageIsListedDownloadedAndLoadedAndANewerReleaseShows) {
  TlsServer server;
  server.route("/po/languages.json", Route{.body = index_of(1)});
  server.route("/po/fr.po", Route{.body = std::string(kFrenchPo)});
  server.route("/repos/owner/re-voraks-tellan/tags?per_page=100", Route{.body = R"([{"name":"v0.9.0"}])"});
  start(server);
  // The release check starts with the loop. Once it ends, the served tag v0.9.0 is expected to
  // show as one available update.
  frames_until([&] { return !h_.state().release_check; });
  EXPECT_EQ(h_.state().update_available, 1u);
  EXPECT_EQ(h_.state().newest_version, (launcher::Version{0, 9, 0}));

  // Cursor 1 on the main page with X opens the Translation page, which starts fetching the
  // language list.
  h_.state().main_cursor = 1;
  h_.press(keys::kX);
  EXPECT_EQ(h_.state().page.kind, FrontPage::Kind::Translation);
  frames_until([&] { return h_.state().language_list.has_value(); });
  // The outer optional is set once the fetch ends. The inner value tests true on success and holds
  // the parsed list.
  ASSERT_TRUE(*h_.state().language_list);
  EXPECT_EQ(**h_.state().language_list, (std::vector<Language>{{"fr", "Français", "po/fr.po"}}));

  // Down moves from row 0 to row 1, the first listed language, and X starts its download.
  h_.press(keys::kDown);
  h_.press(keys::kX);
  ASSERT_TRUE(h_.state().download);
  EXPECT_EQ(h_.state().download->name, "Français");
  // When the download ends, the loop is expected to return to the main page with the cursor kept
  // at 1. It writes <code>.po into h_.dir and loads it as the translation.
  frames_until([&] { return !h_.state().download; });
  EXPECT_EQ(h_.state().page, FrontPage::main());
  EXPECT_EQ(h_.state().main_cursor, 1u);
  EXPECT_EQ(launcher_test::read_file(h_.dir / "fr.po"), kFrenchPo);
  ASSERT_TRUE(h_.state().translation);
  EXPECT_EQ(h_.state().text("port/launcher/translation"), "Traduction");
}

// A downloaded "<code>.po" that leads to another file of the run (here the ROM) is refused and that
// file stays as it was; the download may refresh the translation chosen to play, which is that file.
TEST_F(FrontOnline, ADownloadRefreshesTheChosenTranslationButNoOtherFileOfTheRun) {
  TlsServer server;
  server.route("/po/languages.json", Route{.body = index_of(1)});
  server.route("/po/fr.po", Route{.body = std::string(kFrenchPo)});
  start(server);
  const std::filesystem::path rom = h_.dir / "game.gba";
  const std::filesystem::path po = h_.dir / "fr.po";
  launcher_test::write_file(rom, "the cartridge");
  h_.state().set_rom(rom);
  // The link is relative, so fr.po resolves inside h_.dir to game.gba.
  std::filesystem::create_symlink("game.gba", po);
  // Runs the whole flow from the main page each time: open Translation, wait for the list, set the
  // cursor to row 1 directly, press X and wait for the download to end.
  const auto download = [&] {
    h_.state().page = FrontPage::main();
    h_.state().main_cursor = 1;
    h_.press(keys::kX);
    frames_until([&] { return h_.state().language_list.has_value(); });
    h_.state().page = FrontPage::at(FrontPage::Kind::Translation, 1);
    h_.press(keys::kX);
    ASSERT_TRUE(h_.state().download);
    frames_until([&] { return !h_.state().download; });
  };
  download();
  ASSERT_TRUE(h_.state().download_status);
  EXPECT_EQ(*h_.state().download_status, "will not write the downloaded translation " + po.string() +
                                             ": it is the same file as the ROM " + rom.string());
  EXPECT_EQ(launcher_test::read_file(rom), "the cartridge");
  EXPECT_TRUE(std::filesystem::is_symlink(po));

  // Second round: fr.po becomes a plain file and is loaded as the chosen translation. The download
  // may then overwrite it, clear the status and reload the text, while the ROM stays unchanged.
  std::filesystem::remove(po);
  launcher_test::write_file(po, "msgid \"\"\nmsgstr \"\"\n");
  h_.state().load_translation(po);
  download();
  EXPECT_FALSE(h_.state().download_status);
  EXPECT_EQ(launcher_test::read_file(po), kFrenchPo);
  EXPECT_EQ(h_.state().text("port/launcher/translation"), "Traduction");
  EXPECT_EQ(launcher_test::read_file(rom), "the cartridge");
}

// Every route stalls after the handshake, and the limit is 300 ms, so both the list fetch and the
// release check must fail. More than 10 frames during that wait shows the loop kept turning
// instead of blocking.
TEST_F(FrontOnline, AStallingServerKeepsTheFramesGoingAndFailsAfterTheLimit) {
  TlsServer server;
  server.route("*", Route{.pace = Route::Pace::StallAfterHandshake});
  start(server, 300ms);
  h_.state().main_cursor = 1;
  h_.press(keys::kX);
  const int frames = frames_until([&] { return h_.state().language_list.has_value() && !h_.state().release_check; });
  EXPECT_GT(frames, 10);
  ASSERT_TRUE(h_.state().language_list);
  // A set but false inner value means the fetch failed, and a failed release check leaves
  // update_available at 0.
  EXPECT_FALSE(*h_.state().language_list);
  EXPECT_EQ(h_.state().update_available, 0u);
}

// Twenty languages are expected to give 22 rows, and 21 Downs from row 0 reach the last row, 21.
// For 22 rows with the cursor at 21, the first value of translation_rows_shown is expected to be
// 15.
TEST_F(FrontOnline, TwentyLanguagesScroll) {
  TlsServer server;
  server.route("/po/languages.json", Route{.body = index_of(20)});
  start(server);
  h_.state().main_cursor = 1;
  h_.press(keys::kX);
  frames_until([&] { return h_.state().language_list.has_value(); });
  ASSERT_TRUE(*h_.state().language_list);
  EXPECT_EQ(launcher::translation_row_count(h_.state()), 22u);
  for (int i = 0; i < 21; ++i) h_.press(keys::kDown);
  EXPECT_EQ(h_.state().page, FrontPage::at(FrontPage::Kind::Translation, 21));
  EXPECT_EQ(launcher::translation_rows_shown(22, 21).first, 15u);
}

// Frames are compared as the SHA-1 of the screen's RGB24 picture against named hashes in the
// golden table. de.po already exists locally, and pt_BR.po stalls so the downloading frame stays
// on screen. With a 2000 ms limit that download finally fails and leaves a status.
TEST_F(FrontOnline, TheServedCatalogueLooksAsItsGoldenFrames) {
  const auto golden = golden::read_table(FRONT_GOLDEN_FILE);
  const auto shown = [&] { return formats::sha1_hex(h_.screen->picture().to_rgb24()); };
  TlsServer server;
  server.route("/po/languages.json",
               Route{.body = R"json({"languages":[{"code":"de","name":"Deutsch","file":"po/de.po"},
      {"code":"fr","name":"Français","file":"po/fr.po"},{"code":"pt_BR","name":"Português (Brasil)","file":"po/pt_BR.po"}]})json"});
  server.route("/po/pt_BR.po", Route{.pace = Route::Pace::StallAfterHandshake});
  launcher_test::write_file(h_.dir / "de.po", "");  // one language is downloaded already
  start(server, 2000ms);
  h_.state().main_cursor = 1;
  h_.press(keys::kX);
  // The loading frame is hashed right after the press, before any frame has shown the list.
  EXPECT_EQ(shown(), golden.at("translation/loading"));
  frames_until([&] { return h_.state().language_list.has_value(); });
  h_.press(keys::kDown);
  h_.press(keys::kDown);
  EXPECT_EQ(shown(), golden.at("translation/languages"));
  h_.press(keys::kDown);
  h_.press(keys::kX);
  // One more turn draws the frame with the download in progress before it is hashed.
  h_.turn({});
  EXPECT_EQ(shown(), golden.at("translation/downloading"));
  frames_until([&] { return !h_.state().download; });
  EXPECT_TRUE(h_.state().download_status);
}

}  // namespace
