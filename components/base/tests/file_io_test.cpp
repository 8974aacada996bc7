#include "base/file_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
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
  ASSERT_EQ(base::write_all_synced(file, longer), 0);
  EXPECT_EQ(contents(file), "abcde");
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  ASSERT_EQ(base::write_all_synced(file, shorter, mode), 0);
  EXPECT_EQ(contents(file), std::string("x\0y", 3));
  EXPECT_EQ(fs::status(file).permissions(), mode);
  ASSERT_EQ(base::write_all_synced(file, {}), 0);
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteAllSynced, GivesTheErrnoValueOfTheFailure) {
  const fs::path folder = fresh_folder("base_file_io_errors");
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_EQ(base::write_all_synced(folder / "missing" / "out.bin", bytes), ENOENT);
  EXPECT_EQ(base::write_all_synced(folder, bytes), EISDIR);
}

TEST(ReadWholeFile, ReadsEveryByteAndRefusesFolders) {
  const fs::path folder = fresh_folder("base_file_io_read");
  std::vector<std::uint8_t> big(200000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(base::write_all_synced(folder / "big.bin", big), 0);
  ASSERT_EQ(base::write_all_synced(folder / "empty.bin", {}), 0);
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

  ASSERT_EQ(base::write_all_synced(folder / "five.bin", std::vector<std::uint8_t>{1, 2, 3, 4, 5}), 0);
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
