#include "base/file_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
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

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The file a user names may be a link, a pipe or a device: only a regular file (or none) is replaced,
// whole. Whatever lies beside it under a name a write once used, or one the user chose ("<name>.tmp",
// "<name>.import", a folder, a pipe, a link or a hard link to another file), is neither opened nor
// removed: a write's temporary file is a name of its own.
TEST(ReplaceFile, ReplacesOnlyRegularFilesAndLeavesEveryOtherNameAlone) {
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

  const fs::path target = folder / "game.sav";
  const fs::path other = folder / "other.sav";
  const fs::path tmp = folder / "game.sav.tmp";
  const fs::path import = folder / "game.import";
  struct Neighbour {
    const char* name;
    std::function<void()> make;
    std::function<void()> expect_unchanged;
  };
  const std::vector<Neighbour> neighbours{
      {"the user's own files",
       [&] {
         ASSERT_TRUE(base::write_all_synced(tmp, std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
         ASSERT_TRUE(base::write_all_synced(import, std::vector<std::uint8_t>{'i', 'm'}));
       },
       [&] {
         EXPECT_EQ(contents(tmp), "mine");
         EXPECT_EQ(contents(import), "im");
       }},
      {"a link to another file", [&] { fs::create_symlink(other, tmp); },
       [&] { EXPECT_EQ(fs::read_symlink(tmp), other); }},
      {"a hard link to another file", [&] { fs::create_hard_link(other, tmp); },
       [&] { EXPECT_TRUE(fs::equivalent(tmp, other)); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tmp))); }},
      {"a folder", [&] { fs::create_directories(tmp / "inside"); },
       [&] { EXPECT_TRUE(fs::is_directory(tmp / "inside")); }},
  };
  for (const Neighbour& n : neighbours) {
    SCOPED_TRACE(n.name);
    fs::remove_all(tmp);
    fs::remove_all(import);
    ASSERT_TRUE(base::write_all_synced(other, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    ASSERT_TRUE(base::write_all_synced(target, std::vector<std::uint8_t>{'x'}));
    n.make();
    const std::vector<std::string> before = names_in(folder);
    ASSERT_TRUE(base::replace_file(target, bytes));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(other), "old");
    n.expect_unchanged();
    EXPECT_EQ(names_in(folder), before) << "a name was added or removed";
  }
  // Through a chain of links the final target is replaced and the links stay.
  fs::create_symlink("game.sav", folder / "a.sav");
  fs::create_symlink("a.sav", folder / "b.sav");
  EXPECT_EQ(base::link_target(folder / "b.sav").value(), target);
  ASSERT_TRUE(base::replace_file(folder / "b.sav", std::vector<std::uint8_t>{'v'}));
  EXPECT_EQ(contents(target), "v");
  EXPECT_TRUE(fs::is_symlink(folder / "a.sav") && fs::is_symlink(folder / "b.sav"));
}

// Sets the umask for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;
  ~UmaskScope() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A new file gets what any program's new file gets under the umask; a replaced one keeps its mode,
// whatever the umask. A file its owner may not write is refused whole, judged by its mode, so that
// holds for root too (these tests run as root in CI).
TEST(ReplaceFile, GivesNewFilesTheUmasksModeKeepsReplacedOnesAndRefusesReadOnlyOnes) {
  const fs::path folder = fresh_folder("base_replace_file_modes");
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const UmaskScope scope(mask);
    const fs::path made = folder / fmt::format("new-{:o}.sav", mask);
    ASSERT_TRUE(base::replace_file(made, bytes));
    EXPECT_EQ(mode_of(made), 0666 & ~mask);
    for (const mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0200}}) {
      ASSERT_EQ(::chmod(made.c_str(), kept), 0);
      ASSERT_TRUE(base::replace_file(made, bytes));
      EXPECT_EQ(mode_of(made), kept);
    }
  }

  const fs::path kept = folder / "kept.sav";
  fs::create_symlink("kept.sav", folder / "link.sav");
  for (const mode_t mode : {mode_t{0444}, mode_t{0400}, mode_t{0555}, mode_t{0066}}) {
    SCOPED_TRACE(mode);
    fs::remove(kept);
    ASSERT_TRUE(base::write_all_synced(kept, std::vector<std::uint8_t>{'o', 'l', 'd'}));
    ASSERT_EQ(::chmod(kept.c_str(), mode), 0);
    const std::vector<std::string> before = names_in(folder);
    for (const fs::path& path : {kept, folder / "link.sav"}) {
      const auto written = base::replace_file(path, bytes);
      ASSERT_FALSE(written) << path;
      EXPECT_EQ(fmt::format("{}", written.error()), "the file is read-only");
    }
    EXPECT_EQ(contents(kept), "old");
    EXPECT_EQ(mode_of(kept), mode);
    EXPECT_EQ(names_in(folder), before);
  }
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

// A write that stops half-way leaves the old file whole and no temporary file, and says that the old
// file was kept; a new file that could not be written is simply not there.
TEST(ReplaceFile, AWriteStoppedHalfWayKeepsTheOldFileAndSaysSo) {
  const fs::path folder = fresh_folder("base_replace_file_full");
  const fs::path old = folder / "old.sav";
  ASSERT_TRUE(base::write_all_synced(old, std::vector<std::uint8_t>{'o', 'l', 'd'}));
  const std::vector<std::uint8_t> bytes(20480, 'n');
  {
    const FileSizeLimit limit(8192);
    const auto over_old = base::replace_file(old, bytes);
    const auto fresh = base::replace_file(folder / "fresh.sav", bytes);
    ASSERT_FALSE(over_old);
    EXPECT_EQ(fmt::format("{}", over_old.error()), "File too large; the old file was kept");
    EXPECT_TRUE(over_old.error().old_file_kept);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fmt::format("{}", fresh.error()), "File too large");
  }
  EXPECT_EQ(contents(old), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"old.sav"});
  // Once there is room the same write goes through.
  ASSERT_TRUE(base::replace_file(old, bytes));
  EXPECT_EQ(fs::file_size(old), bytes.size());
}

// A name too long to take the temporary suffix still gets a temporary file beside it: the start of
// the name, cut at a character's boundary.
TEST(ReplaceFile, WritesNamesUpToTheLongestAFolderTakes) {
  const fs::path folder = fresh_folder("base_replace_file_long");
  const std::string three_bytes = "\xe3\x81\x82";  // one character, three bytes in UTF-8
  std::string japanese;
  for (int i = 0; i < 85; ++i) japanese += three_bytes;  // 255 bytes
  for (const std::string& name : {std::string(244, 'a'), std::string(245, 'b'), std::string(255, 'c'), japanese,
                                  "xx" + japanese.substr(0, 252)}) {
    SCOPED_TRACE(name.size());
    const fs::path path = folder / name;
    for (const std::uint8_t value : {std::uint8_t{1}, std::uint8_t{2}}) {
      const auto written = base::replace_file(path, std::vector<std::uint8_t>{value, value});
      ASSERT_TRUE(written) << fmt::format("{}", written.error());
      EXPECT_EQ(contents(path), std::string(2, static_cast<char>(value)));
      EXPECT_EQ(names_in(folder), std::vector<std::string>{name}) << "a temporary file was left behind";
    }
    fs::remove(path);
  }
}

// What a temporary file keeps of a long name, whatever longest name its folder reports: FAT and exFAT
// report 1530 bytes yet take 255 characters, a small file system may take 14, an unknown one says 0
// or -1. The start kept fits "<start>.XXXXXX.tmp" in 255 bytes and never ends inside a character.
TEST(ReplaceFile, CutsTheTemporarysNameToTheFolderLimitAtACharactersBoundary) {
  const std::string e = "\xc3\xa9";            // two bytes
  const std::string a = "\xe3\x81\x82";        // three bytes
  const std::string die = "\xf0\x9f\x8e\xb2";  // four bytes
  struct Case {
    long reported;
    std::string name;
    std::size_t kept;
  };
  const Case cases[] = {
      {1530, std::string(255, 'n'), 244},
      {1530, std::string(244, 'n'), 244},
      {1530, std::string(243, 'n') + e + "x", 243},
      {1530, std::string(241, 'n') + die, 241},
      {255, std::string(245, 'n'), 244},
      {255, std::string(100, 'n'), 100},
      {255, std::string(242, 'n') + a, 242},
      {255, std::string(241, 'n') + a + "zz", 244},
      {4096, std::string(300, 'n'), 244},
      {0, std::string(250, 'n'), 244},
      {-1, std::string(243, 'n') + a, 243},
      {14, "save.sav", 3},
      {14, "ab" + a, 2},
      {14, "abc", 3},
      {5, "abcdef", 0},
  };
  constexpr std::size_t kSuffix = std::string_view(".XXXXXX.tmp").size();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("limit {}, {} bytes", c.reported, c.name.size()));
    const std::string kept = base::detail::cut_name(c.name, c.reported);
    EXPECT_EQ(kept, c.name.substr(0, c.kept));
    const std::size_t limit = c.reported > 0 ? std::min<std::size_t>(static_cast<std::size_t>(c.reported), 255) : 255;
    EXPECT_LE(kept.size() + kSuffix, std::max(limit, kSuffix));
    EXPECT_TRUE(kept.size() == c.name.size() || (static_cast<unsigned char>(c.name[kept.size()]) & 0xC0) != 0x80)
        << "a character was split";
  }
}

// Writers of one file at the same time never mix: each write succeeds, every read meanwhile sees one
// write's whole bytes, and the file ends as one writer's whole bytes with no temporary file left.
TEST(ReplaceFile, ConcurrentWritersEachLeaveWholeBytes) {
  const fs::path folder = fresh_folder("base_replace_file_threads");
  const fs::path target = folder / "launcher.cfg";
  constexpr int kWriters = 4;
  constexpr int kWrites = 20;
  constexpr std::size_t kSize = 1 << 16;
  ASSERT_TRUE(base::replace_file(target, std::vector<std::uint8_t>(kSize, 0)));
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::atomic<int> mixed_reads{0};
  std::thread reader([&] {
    while (writing) {
      const auto bytes = base::read_whole_file(target, kSize * 2);
      if (!bytes || bytes->size() != kSize ||
          std::count(bytes->begin(), bytes->end(), bytes->front()) != static_cast<std::ptrdiff_t>(kSize)) {
        ++mixed_reads;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        const auto value = static_cast<std::uint8_t>(1 + w * kWrites + i);
        if (!base::replace_file(target, std::vector<std::uint8_t>(kSize, value))) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mixed_reads, 0);
  const std::string last = contents(target);
  ASSERT_EQ(last.size(), kSize);
  EXPECT_EQ(std::count(last.begin(), last.end(), last.front()), static_cast<std::ptrdiff_t>(kSize));
  const int value = static_cast<unsigned char>(last.front());
  EXPECT_TRUE(value >= 1 && value <= kWriters * kWrites) << value;
  // Only the last of some writer's writes can be the one that stays.
  EXPECT_EQ(value % kWrites, 0) << value;
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"launcher.cfg"});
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
  // A link to the test's own pipe, and as root a zero device of its own: never a link to the system's.
  fs::create_symlink("pipe", folder / "to-pipe");
  std::vector<fs::path> inputs = {folder / "pipe", folder / "to-pipe", fs::path("/dev/zero"), fs::path("/dev/null")};
  if (::geteuid() == 0 && ::mknod((folder / "zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
    inputs.push_back(folder / "zero");
  }
  for (const fs::path& path : inputs) {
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
