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
  EXPECT_EQ(base::read_whole_file(folder / "big.bin").value(), big);
  EXPECT_TRUE(base::read_whole_file(folder / "empty.bin").value().empty());
  EXPECT_EQ(base::read_whole_file(folder / "missing.bin").error(), ENOENT);
  EXPECT_EQ(base::read_whole_file(folder).error(), EISDIR);
  // A device reads as what it gives, unless only regular files are wanted.
  EXPECT_TRUE(base::read_whole_file("/dev/null").value().empty());
  EXPECT_EQ(base::read_whole_file("/dev/null", base::FileKind::RegularOnly).error(), EISDIR);
}

TEST(ReadWholeFile, RegularOnlyNeverWaitsForAPipesWriter) {
  const fs::path fifo = fresh_folder("base_file_io_fifo") / "pipe.gba";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] { return base::read_whole_file(fifo, base::FileKind::RegularOnly); });
  const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) {
    // Lets a reader stuck in open() go, so the test ends.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(answered) << "the read waited for a writer";
  const auto result = read.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), EISDIR);
}

}  // namespace
