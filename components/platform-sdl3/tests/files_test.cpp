#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "dialog_request.hpp"
#include "headless.hpp"
#include "platform-sdl3/files.hpp"

namespace {

using platform_sdl3::FileStorage;
using testing_support::ok;
using testing_support::TempDir;
namespace fs = std::filesystem;

std::vector<std::uint8_t> contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, std::vector<std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(FileStorage, ReadsNothingForAMissingFileAndAnErrorForAFolder) {
  TempDir dir;
  FileStorage missing(dir.path() / "game.sav");
  const auto none = missing.read();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(missing.modified().has_value());

  FileStorage folder(dir.path());
  const auto error = folder.read();
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(fmt::format("{}", error.error()),
            fmt::format("cannot read the save: {}: Is a directory", dir.path().string()));
}

TEST(FileStorage, WritesWholeThroughATemporaryFile) {
  TempDir dir;
  const fs::path save = dir.path() / "game.sav";
  FileStorage storage(save);
  const std::vector<std::uint8_t> first{1, 2, 3};
  ASSERT_TRUE(storage.write(first));
  const std::vector<std::uint8_t> second(40000, 0xAB);
  ASSERT_TRUE(storage.write(second));
  EXPECT_EQ(contents(save), second);
  EXPECT_FALSE(fs::exists(dir.path() / "game.sav.tmp"));
  const auto read = storage.read();
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, second);
  EXPECT_TRUE(storage.modified().has_value());
}

TEST(FileStorage, AFailedWriteKeepsTheOldSaveAndNamesIt) {
  struct Case {
    const char* name;
    void (*block)(const fs::path& save);  // makes the write fail
    const char* error;
    bool old_save_kept;
  };
  const Case cases[] = {
      {"temporary file cannot be made", [](const fs::path& save) { fs::create_directory(save.string() + ".tmp"); },
       "Is a directory", true},
      {"rename over a folder fails",
       [](const fs::path& save) {
         fs::remove(save);
         fs::create_directories(save / "inside");
       },
       "Is a directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path save = dir.path() / "game.sav";
    put(save, {9, 9, 9});
    c.block(save);
    FileStorage storage(save);
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    const auto result = storage.write(bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(fmt::format("{}", result.error()), fmt::format("cannot write the save: {}: {}", save.string(), c.error));
    if (c.old_save_kept) {
      EXPECT_EQ(contents(save), (std::vector<std::uint8_t>{9, 9, 9}));
    } else {
      EXPECT_FALSE(fs::exists(save.string() + ".tmp"));  // no half-written file left behind
    }
  }
}

TEST(FileStreams, RoundTripAndMissingFiles) {
  TempDir dir;
  const fs::path path = dir.path() / "out.bin";
  // More than one read's worth, so the pieces must join in order.
  std::vector<std::uint8_t> bytes(70001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  ASSERT_TRUE(ok(platform_sdl3::write_file_stream(path, bytes)));
  const auto back = platform_sdl3::read_file_stream(path);
  ASSERT_TRUE(ok(back));
  EXPECT_EQ(*back, bytes);
  EXPECT_FALSE(platform_sdl3::read_file_stream(dir.path() / "missing"));
  // Opens as a file, but reading its first page fails: an error, not an empty file.
  EXPECT_FALSE(platform_sdl3::read_file_stream("/proc/self/mem"));
  EXPECT_FALSE(platform_sdl3::write_file_stream(dir.path() / "no" / "such" / "folder", bytes));
}

TEST(SettingsFolder, CreatedUnderTheUsersDataFolder) {
  TempDir dir;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  const auto path = platform_sdl3::pref_path("Org", "App");
  ASSERT_TRUE(ok(path));
  EXPECT_EQ(fs::path(*path), dir.path() / "Org" / "App" / "");
  EXPECT_TRUE(fs::is_directory(*path));
}

TEST(WebPages, OnlyHttpsAddressesAreOpened) {
  for (const char* address : {"file:///etc/passwd", "http://example.invalid/", "javascript:x", ""}) {
    const auto refused = platform_sdl3::open_url(address);
    ASSERT_FALSE(refused) << address;
    EXPECT_EQ(refused.error().message(), fmt::format("refusing to open \"{}\": not an https address", address));
  }
}

// The callback is driven directly: no dialog is shown in tests.
platform_sdl3::DialogRequest* request_for(base::Sender<platform_sdl3::DialogResult> sender) {
  return new platform_sdl3::DialogRequest{std::move(sender), {}, {}, {}};
}

TEST(Dialogs, ExactlyOneMessagePerDialog) {
  const char* chosen[] = {"/saves/one.sav", "/saves/two.sav", nullptr};
  const char* none[] = {nullptr};
  struct Case {
    const char* name;
    const char* const* list;
    platform_sdl3::DialogResult result;
  };
  const Case cases[] = {
      {"a choice sends the first path", chosen, fs::path("/saves/one.sav")},
      {"cancelled", none, std::nullopt},
      {"failed", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = base::Channel<platform_sdl3::DialogResult>::make();
    platform_sdl3::DialogRequest* request = request_for(std::move(sender));
    std::thread([&] { platform_sdl3::send_dialog_result(request, c.list, -1); }).join();
    EXPECT_EQ(receiver.try_recv(), std::optional<platform_sdl3::DialogResult>(c.result)) << c.name;
    EXPECT_EQ(receiver.try_recv(), std::nullopt) << c.name;
    EXPECT_TRUE(receiver.closed()) << c.name;
  }
}

TEST(Dialogs, AResultAfterTheReceiverIsGoneIsDropped) {
  auto [sender, receiver] = base::Channel<platform_sdl3::DialogResult>::make();
  platform_sdl3::DialogRequest* request = request_for(std::move(sender));
  { auto gone = std::move(receiver); }
  const char* chosen[] = {"/x", nullptr};
  platform_sdl3::send_dialog_result(request, chosen, 0);  // must neither crash nor leak
}

TEST(Dialogs, FiltersSdlCannotTakeAreRefusedBeforeShowing) {
  auto p = testing_support::make_platform(8, 6, 1);
  const platform_sdl3::DialogFilter bad[] = {{"Saves", "sav;*.bin"}};
  const auto r = p.open_file_dialog(bad, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the file filter \"Saves\" (sav;*.bin) is not a list of extensions");
  const platform_sdl3::DialogFilter empty_part[] = {{"Saves", "sav;"}};
  EXPECT_FALSE(p.save_file_dialog(empty_part, std::nullopt));
}

}  // namespace
