#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "base/file_io.hpp"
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

// A save, achievements or import file is at most 1 MiB of a regular file: a pipe (which would block)
// or a device (which may never end) is an error at once, as is a longer file.
TEST(FileStorage, ReadsOnlyRegularFilesOfAtMostOneMebibyte) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.sav").c_str(), 0600), 0);
  // The device by its own name: a storage is never pointed at a link to a system device.
  for (const fs::path& path : {dir.path() / "pipe.sav", fs::path("/dev/zero")}) {
    const auto read = FileStorage(path).read();
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_EQ(fmt::format("{}", read.error()),
              fmt::format("cannot read the save: {}: not a regular file", path.string()));
  }
  const fs::path save = dir.path() / "long.sav";
  put(save, std::vector<std::uint8_t>(platform::kMaxSaveFileBytes, 7));
  const auto whole = FileStorage(save).read();
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->value().size(), 1'048'576u);
  put(save, std::vector<std::uint8_t>(platform::kMaxSaveFileBytes + 1, 7));
  const auto longer = FileStorage(save).read();
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(fmt::format("{}", longer.error()),
            fmt::format("cannot read the save: {}: the file holds more than 1048576 bytes", save.string()));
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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a file was left";
  const auto read = storage.read();
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, second);
  EXPECT_TRUE(storage.modified().has_value());
}

// Lets writes grow a file only to `limit` bytes for one scope, as a full disk would: a longer write
// fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = SIG_DFL;
};

TEST(FileStorage, AFailedWriteKeepsTheOldSaveAndNamesIt) {
  struct Case {
    const char* name;
    void (*block)(const fs::path& save);  // makes the write fail
    const char* error;
    bool old_save_kept;
    rlim_t size_limit = RLIM_INFINITY;  // below the new save's size, as on a full disk
  };
  const Case cases[] = {
      {"the disk is full", [](const fs::path&) {}, "File too large; the old file was kept", true, 2},
      {"the save was made read-only", [](const fs::path& save) { fs::permissions(save, fs::perms::owner_read); },
       "the file is read-only", true},
      {"the folder is gone",
       [](const fs::path& save) {
         fs::remove(save);
         fs::remove(save.parent_path());
       },
       "No such file or directory", false},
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
    const auto result = [&] {
      std::optional<FileSizeLimit> limit;
      if (c.size_limit != RLIM_INFINITY) limit.emplace(c.size_limit);
      return storage.write(bytes);
    }();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(fmt::format("{}", result.error()), fmt::format("cannot write the save: {}: {}", save.string(), c.error));
    if (c.old_save_kept) {
      EXPECT_EQ(contents(save), (std::vector<std::uint8_t>{9, 9, 9}));
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a file was left";
    }
  }
}

std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileStorage, NamesUpToTheLongestAFolderTakesAreWritten) {
  // 255 bytes is the longest name; from 245 on "<name>.XXXXXX.tmp" no longer fits.
  for (const std::size_t length : {244u, 245u, 255u}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const fs::path save = dir.path() / (std::string(length - 4, 'g') + ".sav");
    FileStorage storage(save);
    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> second{4, 5};
    for (const auto* bytes : {&first, &second}) {
      const auto written = storage.write(*bytes);
      ASSERT_TRUE(written.has_value()) << fmt::format("{}", written.error());
      const auto read = storage.read();
      ASSERT_TRUE(read && read->has_value());
      EXPECT_EQ(**read, *bytes);
      EXPECT_EQ(entries(dir.path()), 1u) << "no temporary file is left behind";
    }
  }
}

TEST(FileStorage, WritesThroughLinksToTheirTarget) {
  TempDir dir;
  fs::create_directory(dir.path() / "saves");
  const fs::path real = dir.path() / "saves" / "real.sav";
  put(real, {9, 9, 9});
  const fs::path link = dir.path() / "game.sav";
  fs::create_symlink("saves/real.sav", link);  // relative to the link's folder
  const fs::path chain = dir.path() / "chain.sav";
  fs::create_symlink(link, chain);
  const fs::path dangling = dir.path() / "new.sav";
  fs::create_symlink("saves/new-target.sav", dangling);

  const std::vector<std::uint8_t> bytes{1, 2, 3};
  ASSERT_TRUE(FileStorage(link).write(bytes));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(real), bytes);

  const std::vector<std::uint8_t> again{4, 5, 6, 7};
  ASSERT_TRUE(FileStorage(chain).write(again));
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(real), again);

  ASSERT_TRUE(FileStorage(dangling).write(bytes));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(contents(dir.path() / "saves" / "new-target.sav"), bytes);

  EXPECT_EQ(entries(dir.path()), 4u) << "the three links and the folder";
  EXPECT_EQ(entries(dir.path() / "saves"), 2u) << "the two targets, no temporary files";
}

// A save that is a pipe or a device (made here; the device only as root), also through a link, is
// refused like the read side refuses it, and stays what it was: a rename over it would put a plain
// file in the place of the system's device.
TEST(FileStorage, NeverReplacesAPipeOrADevice) {
  TempDir dir;
  const fs::path pipe = dir.path() / "f.sav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("f.sav", dir.path() / "link.sav");
  std::vector<fs::path> saves{pipe, dir.path() / "link.sav"};
  const fs::path device = dir.path() / "null.sav";
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) saves.push_back(device);
  for (const fs::path& save : saves) {
    const auto written = FileStorage(save).write(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_FALSE(written.has_value()) << save;
    EXPECT_EQ(fmt::format("{}", written.error()),
              fmt::format("cannot write the save: {}: not a regular file", save.string()));
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.sav"));
  if (saves.size() == 3) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
  }
  EXPECT_EQ(entries(dir.path()), saves.size()) << "no temporary file is left behind";
}

TEST(FileStorage, ReplacingASaveKeepsItsPermissions) {
  for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read}) {
    TempDir dir;
    const fs::path save = dir.path() / "game.sav";
    put(save, {9});
    fs::permissions(save, mode);
    ASSERT_TRUE(FileStorage(save).write(std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(fs::status(save).permissions(), mode);
    EXPECT_EQ(contents(save), (std::vector<std::uint8_t>{1, 2}));
  }
}

TEST(FileStreams, RoundTripAndMissingFiles) {
  TempDir dir;
  const fs::path path = dir.path() / "out.bin";
  // More than one read's worth, so the pieces must join in order.
  std::vector<std::uint8_t> bytes(70001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  ASSERT_TRUE(ok(platform_sdl3::write_file_stream(path, bytes)));
  const auto back = platform_sdl3::read_file_stream(path, bytes.size());
  ASSERT_TRUE(ok(back));
  EXPECT_EQ(*back, bytes);
  EXPECT_FALSE(platform_sdl3::read_file_stream(dir.path() / "missing", 1 << 20));
  // Opens as a file, but reading its first page fails: an error, not an empty file.
  EXPECT_FALSE(platform_sdl3::read_file_stream("/proc/self/mem", 1 << 20));
  // A stream is read up to the limit and no further: one byte more is an error.
  const auto longer = platform_sdl3::read_file_stream(path, bytes.size() - 1);
  ASSERT_FALSE(longer);
  EXPECT_EQ(fmt::format("{}", longer.error()), "sdl3: the file holds more than 70000 bytes");
  // Only files: a folder, a device and a pipe (whose open would wait for a writer) are refused.
  const fs::path pipe = dir.path() / "pipe.po";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& not_a_file : {dir.path(), fs::path("/dev/null"), fs::path("/dev/zero"), pipe}) {
    auto read = std::async(std::launch::async, [&] { return platform_sdl3::read_file_stream(not_a_file, 1 << 20); });
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "waited for a writer: " << not_a_file;
      const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);  // lets the stuck open go
      if (writer >= 0) ::close(writer);
    }
    const auto refused = read.get();
    ASSERT_FALSE(refused) << not_a_file;
    EXPECT_EQ(refused.error().message(), fmt::format("{}: not a file", not_a_file.string()));
  }
  EXPECT_FALSE(platform_sdl3::write_file_stream(dir.path() / "no" / "such" / "folder", bytes));
}

// An export the user names in a dialog is written in place, but never into a pipe (whose open would
// wait for a reader), a device or a folder, also through a link: refused as the read side refuses them.
TEST(FileStreams, NeverWritesIntoAPipeOrADevice) {
  TempDir dir;
  const fs::path pipe = dir.path() / "out.sav";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("out.sav", dir.path() / "link.sav");
  std::vector<fs::path> targets{pipe, dir.path() / "link.sav", dir.path()};
  const fs::path device = dir.path() / "null.sav";
  if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) targets.push_back(device);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  for (const fs::path& target : targets) {
    auto written = std::async(std::launch::async, [&] { return platform_sdl3::write_file_stream(target, bytes); });
    if (written.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "waited for a reader: " << target;
      const base::UniqueFd reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));  // lets the stuck open go
      written.wait();
    }
    const auto refused = written.get();
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error().message(), fmt::format("{}: not a file", target.string()));
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  if (targets.size() == 4) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
  }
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

constexpr const char* kNoDriver =
    "File dialog driver unsupported (supported values for SDL_HINT_FILE_DIALOG_DRIVER are 'zenity' and 'portal')";

platform_sdl3::DialogResult failed(std::string message) {
  return base::Unexpected(platform_sdl3::PlatformError::backend(std::move(message)));
}

// A channel's message in words, so a mismatch reads plainly.
std::string shown(const std::optional<platform_sdl3::DialogResult>& message) {
  if (!message) return "no message";
  if (!*message) return "failed: " + message->error().message();
  if (!**message) return "cancelled";
  return "chose " + (**message)->string();
}

TEST(Dialogs, ExactlyOneMessagePerDialog) {
  const char* chosen[] = {"/saves/one.sav", "/saves/two.sav", nullptr};
  const char* none[] = {nullptr};
  const char* empty_name[] = {"", nullptr};
  struct Case {
    const char* name;
    const char* const* list;
    const char* sdl_error;  // SDL's error text on the callback's thread when it is called
    platform_sdl3::DialogResult result;
  };
  // A list means no failure, whatever error text an earlier call left behind.
  const Case cases[] = {
      {"a choice sends the first path", chosen, "an earlier failure", fs::path("/saves/one.sav")},
      {"cancelled", none, "an earlier failure", std::nullopt},
      {"cancelled with an empty name", empty_name, "an earlier failure", std::nullopt},
      {"failed, with SDL's reason", nullptr, kNoDriver, failed(kNoDriver)},
      {"failed without a reason", nullptr, "", failed("the file dialog failed without a reason")},
  };
  SDL_SetError("the main thread's own error");
  for (const Case& c : cases) {
    auto [sender, receiver] = base::Channel<platform_sdl3::DialogResult>::make();
    platform_sdl3::DialogRequest* request = request_for(std::move(sender));
    std::thread([&] {
      SDL_SetError("%s", c.sdl_error);
      platform_sdl3::send_dialog_result(request, c.list, -1);
      // The text was copied inside the callback: what the thread does next changes nothing.
      SDL_SetError("a later failure");
      SDL_CleanupTLS();  // SDL frees a thread's error text itself only in threads it started
    }).join();
    EXPECT_EQ(shown(receiver.try_recv()), shown(c.result)) << c.name;
    EXPECT_EQ(receiver.try_recv(), std::nullopt) << c.name;
    EXPECT_TRUE(receiver.closed()) << c.name;
  }
}

TEST(Dialogs, WithoutADriverTheDialogAnswersWithSdlsReason) {
  auto p = testing_support::make_platform(8, 6, 1);
  // What a machine with neither a desktop portal nor zenity gets; no dialog is shown.
  ASSERT_TRUE(SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none"));
  const platform_sdl3::DialogFilter roms[] = {{"Game Boy Advance ROM", "gba"}};
  for (const bool save : {false, true}) {
    auto receiver = save ? p.save_file_dialog(roms, std::nullopt) : p.open_file_dialog(roms, std::nullopt);
    ASSERT_TRUE(receiver) << save;
    // SDL's own words (as of 3.2), not a cancel and not the text kept for a failure without one.
    const std::string answer = shown(receiver->recv());
    EXPECT_TRUE(answer.starts_with("failed: ") && answer.find("driver unsupported") != std::string::npos) << answer;
    EXPECT_TRUE(receiver->closed()) << save;
  }
  SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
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
