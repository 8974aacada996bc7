#include "base/file_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path fresh_folder(const char* name) {
  const fs::path folder = fs::path(testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(WriteAllSynced, ReplacesTheWholeFileAndSetsTheGivenPermissions) {
  const fs::path file = fresh_folder("base_file_io") / "out.bin";
  const std::vector<std::uint8_t> longer{'a', 'b', 'c', 'd', 'e'};
  const std::vector<std::uint8_t> shorter{'x', 0, 'y'};
  ASSERT_TRUE(base::write_all_synced(file, longer));
  EXPECT_EQ(contents(file), "abcde");
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  ASSERT_TRUE(base::write_all_synced(file, shorter, mode));
  EXPECT_EQ(contents(file), std::string("x\0y", 3));
  EXPECT_EQ(fs::status(file).permissions(), mode);
  ASSERT_TRUE(base::write_all_synced(file, {}));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteAllSynced, GivesTheErrnoValueOfTheFailure) {
  const fs::path folder = fresh_folder("base_file_io_errors");
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(base::write_all_synced(folder / "missing" / "out.bin", bytes).error().system_error(), ENOENT);
  EXPECT_EQ(base::write_all_synced(folder, bytes).error().system_error(), EISDIR);
}

// What a write must never touch, made in the test's own folder: a pipe with a reader waiting (so a
// write would go through), a link to it, and as root a device node of the null device.
struct Untouchables {
  fs::path pipe, link, device;
  base::UniqueFd reader;
  explicit Untouchables(const fs::path& folder)
      : pipe(folder / "pipe"), link(folder / "link"), device(folder / "null") {
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    reader = base::UniqueFd(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    fs::create_symlink("pipe", link);
    if (::geteuid() != 0 || ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) device.clear();
  }
  std::vector<fs::path> all() const {
    std::vector<fs::path> out{pipe, link};
    if (!device.empty()) out.push_back(device);
    return out;
  }
  // Each is still what it was and nothing went into the pipe.
  void expect_untouched() const {
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(fs::read_symlink(link), "pipe");
    if (!device.empty()) {
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
    }
    std::array<char, 8> drained{};
    EXPECT_LE(::read(reader.get(), drained.data(), drained.size()), 0);
  }
};

TEST(WriteAllSynced, RefusesALinkPipeOrDeviceAtItsName) {
  const fs::path folder = fresh_folder("base_file_io_refused");
  const Untouchables odd(folder);
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  for (const fs::path& path : odd.all()) {
    const auto written = base::write_all_synced(path, bytes);
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(to_string(written.error()), "not a regular file") << path;
  }
  odd.expect_untouched();
}

// The file a user names may be a link, a pipe, a device, or have a leftover temporary file of any
// kind beside it: only a regular file (or none) is replaced, whole, and a leftover only loses its name.
TEST(ReplaceFile, ReplacesOnlyRegularFilesAndNeverWritesIntoALeftover) {
  const fs::path folder = fresh_folder("base_replace_file");
  const Untouchables odd(folder);
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  for (const fs::path& path : odd.all()) {
    const auto written = base::replace_file(path, bytes);
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(fmt::format("{}", written.error()), "not a regular file") << path;
  }
  EXPECT_EQ(base::replace_file(folder, bytes).error().system_error(), EISDIR);
  odd.expect_untouched();
  EXPECT_FALSE(fs::exists(folder / "pipe.tmp"));

  // Leftovers beside the target: a link to another file, a hard link to one, a pipe, a half file.
  const fs::path target = folder / "game.sav";
  const fs::path other = folder / "other.sav";
  const fs::path tmp = folder / "game.sav.tmp";
  const std::vector<std::function<void()>> leftovers{
      [&] { fs::create_symlink(other, tmp); },
      [&] { fs::create_hard_link(other, tmp); },
      [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); },
      [&] {
        ASSERT_TRUE(base::write_all_synced(tmp, std::vector<std::uint8_t>{'h', 'a'}));
      },
  };
  for (std::size_t i = 0; i < leftovers.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(base::write_all_synced(other, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(base::write_all_synced(target, std::vector<std::uint8_t>{'x'}));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    leftovers[i]();
    ASSERT_TRUE(base::replace_file(target, bytes));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(other), "old");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
  }
  // Through a chain of links the final target is replaced and the links stay.
  fs::create_symlink("game.sav", folder / "a.sav");
  fs::create_symlink("a.sav", folder / "b.sav");
  EXPECT_EQ(base::link_target(folder / "b.sav").value(), folder / "game.sav");
  ASSERT_TRUE(base::replace_file(folder / "b.sav", std::vector<std::uint8_t>{'v'}));
  EXPECT_EQ(contents(target), "v");
  EXPECT_TRUE(fs::is_symlink(folder / "a.sav") && fs::is_symlink(folder / "b.sav"));
  EXPECT_EQ(base::replace_file_temporaries(folder / "b.sav").front(), tmp);
}

TEST(ReadWholeFile, ReadsEveryByteAndRefusesFolders) {
  const fs::path folder = fresh_folder("base_file_io_read");
  std::vector<std::uint8_t> big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(base::write_all_synced(folder / "big.bin", big));
  ASSERT_TRUE(base::write_all_synced(folder / "empty.bin", {}));
  EXPECT_EQ(base::read_whole_file(folder / "big.bin", big.size()).value(), big);
  EXPECT_TRUE(base::read_whole_file(folder / "empty.bin", 0).value().empty());
  EXPECT_EQ(base::read_whole_file(folder / "missing.bin", 1).error().system_error(), ENOENT);
  EXPECT_EQ(base::read_whole_file(folder, 1).error().system_error(), EISDIR);
  EXPECT_EQ(to_string(base::read_whole_file(folder, 1).error()), "Is a directory");
}

// A pipe, a device or a file past the limit would block or grow memory without end: each is refused
// at once, before a byte is read.
TEST(ReadWholeFile, RefusesWhatIsNotARegularFileAndFilesPastTheLimit) {
  const fs::path folder = fresh_folder("base_file_io_kinds");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder / "zero");
  for (const fs::path& path : {folder / "pipe", folder / "zero", fs::path("/dev/zero"), fs::path("/dev/null")}) {
    const auto read = base::read_whole_file(path, 1 << 20);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(to_string(read.error()), "not a regular file") << path;
    EXPECT_EQ(read.error().system_error(), 0);
  }

  ASSERT_TRUE(base::write_all_synced(folder / "five.bin", std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(base::read_whole_file(folder / "five.bin", 5).value().size(), 5u);
  const auto over = base::read_whole_file(folder / "five.bin", 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(to_string(over.error()), "the file holds more than 4 bytes");
}

TEST(ReadWholeFile, NeverWaitsForAPipesWriter) {
  const fs::path fifo = fresh_folder("base_file_io_fifo") / "pipe.gba";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return base::read_whole_file(fifo, 1 << 20); });
  const bool answered = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!answered) {
    // Lets a reader stuck in open() go, so the test ends.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(answered) << "the read waited for a writer";
  const auto result = read.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(to_string(result.error()), "not a regular file");
}

}  // namespace
