// The jobs with a fake fetch in place of the client: these run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "launcher/online/release_check.hpp"
#include "launcher/online/translations.hpp"
#include "online_test_support.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using launcher::DownloadMessage;
using launcher::HttpsBody;
using launcher::HttpsRequest;
using launcher::OnlineServices;

// Builds services whose addresses point at test-only bases and whose fetch is the given function,
// so every request a job makes goes to the test's lambda, which can return a body, block or throw.
OnlineServices fake_services(launcher::HttpsFetch fetch) {
  OnlineServices services;
  services.config.raw_base = "https://translations.test/";
  services.config.api_base = "https://api.test";
  services.config.owner = "owner";
  services.fetch = std::move(fetch);
  return services;
}

TEST(OnlineJobs, EachJobSendsExactlyOneMessage) {
  // The fake picks its answer by the address's suffix: the language list for "languages.json" and
  // a one-tag release list for anything else. Both jobs can therefore run over the one fetch.
  const auto services = fake_services([](const HttpsRequest& request) -> HttpsBody {
    if (request.address.ends_with("languages.json")) {
      return online_test::bytes_of(R"({"languages":[{"code":"de","name":"Deutsch","file":"po/de.po"}]})");
    }
    return online_test::bytes_of(R"([{"name":"v0.9.0"}])");
  });
  auto languages = launcher::start_fetch_languages(services);
  auto release = launcher::start_release_check(services);
  const auto list = languages.recv();
  const auto check = release.recv();
  // The jobs are waited for before their results are checked, so the checks on try_recv and closed
  // below see the channels as the finished jobs left them.
  ASSERT_TRUE(services.jobs->cancel_and_wait(60000ms));
  ASSERT_TRUE(list && check);
  const auto& got = std::get<DownloadMessage::Languages>(list->kind).list;
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  ASSERT_TRUE(*check);
  // The single tag "v0.9.0" is expected to come back as Version{0, 9, 0} inside the check.
  EXPECT_EQ(**check, (launcher::ReleaseCheck{true, launcher::Version{0, 9, 0}}));
  // After its one message each channel is empty and closed, which is what "exactly one message"
  // means here.
  EXPECT_FALSE(languages.try_recv());
  EXPECT_TRUE(languages.closed());
  EXPECT_TRUE(release.closed());
}

TEST(OnlineJobs, AJobWhoseReceiverIsGoneEndsAndAThrowIsAText) {
  // Holds both fetches inside the fake until the test counts down, so the first cancel_and_wait is
  // certain to find jobs still running.
  std::latch go(1);
  std::atomic<int> calls{0};
  const auto services = fake_services([&](const HttpsRequest&) -> HttpsBody {
    ++calls;
    go.wait();
    throw std::runtime_error("broken fetch");
  });
  { auto dropped = launcher::start_fetch_languages(services); }
  auto kept = launcher::start_release_check(services);
  // Still inside the fetch: the wait is bounded and says so.
  EXPECT_FALSE(services.jobs->cancel_and_wait(50ms));
  // Lets both blocked fetches go on and throw.
  go.count_down();
  const auto answer = kept.recv();
  ASSERT_TRUE(services.jobs->cancel_and_wait(60000ms));
  EXPECT_EQ(calls, 2);
  // The message holds an error, and its text is the thrown exception's what() string.
  ASSERT_TRUE(answer && !*answer);
  EXPECT_EQ(answer->error(), "broken fetch");
}

TEST(OnlineJobs, NoAddressMeansNoRequest) {
  std::atomic<int> calls{0};
  auto services = fake_services([&](const HttpsRequest&) -> HttpsBody {
    ++calls;
    return HttpsBody{};
  });
  // With both bases empty there is no address to ask. Each job still sends one empty result, and
  // calls stays 0.
  services.config.raw_base.clear();
  services.config.api_base.clear();
  online_test::TempDir dir;
  auto languages = launcher::start_fetch_languages(services).recv();
  auto file = launcher::start_download_translation(services, {"de", "Deutsch", "po/de.po"}, dir.path()).recv();
  auto release = launcher::start_release_check(services).recv();
  ASSERT_TRUE(services.jobs->cancel_and_wait(60000ms));
  EXPECT_FALSE(std::get<DownloadMessage::Languages>(languages->kind).list);
  EXPECT_FALSE(std::get<DownloadMessage::Translation>(file->kind).file);
  EXPECT_FALSE(*release);
  EXPECT_EQ(calls, 0);
}

TEST(OnlineJobs, TwoDownloadsOfOneCodeLeaveOneWholeFile) {
  // Two bodies of different lengths: a mix of the two would match neither.
  std::string first(online_test::kPo);
  std::string second(online_test::kPo);
  // The bodies get 1 << 20 = 1048576 'a's and 3 << 19 = 1572864 'b's. Because the lengths differ,
  // a cut-off or interleaved file cannot equal either body.
  first += "# " + std::string(1 << 20, 'a') + "\n";
  second += "# " + std::string(3 << 19, 'b') + "\n";
  std::atomic<int> calls{0};
  // Each fetch waits here until the other one has also arrived, so the two downloads hand back
  // their bodies and write at the same time.
  std::latch both(2);
  const auto services = fake_services([&](const HttpsRequest&) -> HttpsBody {
    // Only the first caller sees calls == 0 and gets the first body; the other caller gets the
    // second.
    const bool one = calls++ == 0;
    both.arrive_and_wait();
    return online_test::bytes_of(one ? first : second);
  });
  online_test::TempDir dir;
  const launcher::Language german{"de", "Deutsch", "po/de.po"};
  auto a = launcher::start_download_translation(services, german, dir.path());
  auto b = launcher::start_download_translation(services, german, dir.path());
  const auto answer_a = a.recv();
  const auto answer_b = b.recv();
  ASSERT_TRUE(services.jobs->cancel_and_wait(60000ms));
  EXPECT_TRUE(std::get<DownloadMessage::Translation>(answer_a->kind).file);
  EXPECT_TRUE(std::get<DownloadMessage::Translation>(answer_b->kind).file);
  const std::string saved = online_test::read_text(dir / "de.po");
  EXPECT_TRUE(saved == first || saved == second);
  // A single entry in the folder means the two writes left no second or leftover file beside
  // de.po.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
