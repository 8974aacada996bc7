/*
 * Exercises SaveWriter, which accepts save jobs through submit, writes each one on a worker thread
 * and hands back one SaveResult per job id. Most tests run it over MemorySave's disk: its gate can
 * hold a write part way through, its write steps can be made to fail or throw, and its writes and
 * temporary file can be inspected. The last two tests use platform_sdl3::FileStorage in a scratch
 * directory. poll never blocks and returns results in submission order, while wait, read and
 * dropping the writer all block until the queue has drained. pending counts jobs not yet finished,
 * and read leaves their results for poll.
 */
#include "game-core/records/autosave.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/memory_storage.hpp"
#include "formats/save.hpp"
#include "game-core/records/save_image.hpp"
#include "platform-sdl3/files.hpp"
#include "romkit/fixture.hpp"
#include "romkit/game_state.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fakes::MemorySave;
using fakes::WriteStep;
using game::SaveResult;
using game::SaveSummary;
using game::SaveWriter;
using game::StatsRecord;
namespace fs = std::filesystem;

// The fixture cartridge's own save layout, read once.
const formats::SaveLayout& layout() {
  // Built once per process because every writer and image below uses the same layout; value()
  // throws if the fixture ROM yields no descriptor, which fails any test that gets here.
  static const formats::SaveLayout l = formats::read_save_descriptor(romkit::make_fixture_rom()).value();
  return l;
}

// Only the money varies between calls, so states built with different amounts differ and each
// saved file can be told apart by its state.
Bytes state_with_money(std::uint32_t money) {
  romkit::GameStateBuilder b;
  b.name(U"ＡＢ").money(money).party_level(3).area(2);
  return std::move(b).take();
}

Bytes image_of(const Bytes& state, const std::string& name, const StatsRecord& stats = {}) {
  return game::build_save_image(layout(), std::nullopt, state, name, stats).value();
}

const game::SlotRecord& good_record(const std::optional<Bytes>& file) {
  // The summary owns the record, so it is kept in a thread-local static: the returned reference
  // stays valid until the next call on the same thread, which is long enough for one EXPECT.
  static thread_local std::optional<SaveSummary> summary;
  summary = game::summarize_save(layout(), file ? std::optional<std::span<const std::uint8_t>>(*file) : std::nullopt);
  // Throwing turns a file with no good copy into a test failure instead of a dereference of a null
  // record.
  if (!summary->record()) throw std::runtime_error("no good copy");
  return *summary->record();
}

// Polls until `count` results have come (the worker answers within moments).
std::vector<SaveResult> poll_for(SaveWriter& writer, std::size_t count) {
  std::vector<SaveResult> all;
  // If the worker hangs, the loop gives up after 60 seconds and returns a shorter vector, so the
  // comparing EXPECT fails instead of the run hanging.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (all.size() < count && std::chrono::steady_clock::now() < give_up) {
    for (auto& r : writer.poll()) all.push_back(std::move(r));
    // A one-millisecond sleep between polls keeps the loop from spinning a core while the worker
    // writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(SaveWriter, TwoJobsGiveTwoResultsInOrder) {
  MemorySave save;
  SaveWriter writer(layout(), save.storage());
  EXPECT_TRUE(writer.poll().empty());

  // With the gate closed, the worker stops inside the first write, so both jobs stay pending until
  // the gate opens.
  save.disk->close_gate();
  writer.submit(state_with_money(1), "First", {}, 7);
  writer.submit(state_with_money(2), "Second", {}, 8);
  // Waiting until the worker is holding the write makes the count below deterministic: the first
  // job has been taken but has not finished.
  save.disk->wait_for_held_write();
  EXPECT_EQ(writer.pending(), 2u);
  EXPECT_TRUE(writer.poll().empty());  // never blocks
  EXPECT_EQ(writer.pending(), 2u);

  save.disk->open_gate();
  // A nullopt error means the job succeeded.
  EXPECT_EQ(poll_for(writer, 2), (std::vector<SaveResult>{{7, std::nullopt}, {8, std::nullopt}}));
  EXPECT_EQ(writer.pending(), 0u);
  // Second was written last, so it is what the file holds.
  EXPECT_EQ(good_record(save.disk->file()).name, "Second");
}

TEST(SaveWriter, AReadWaitsForThePendingJobAndKeepsItsResult) {
  MemorySave save;
  SaveWriter writer(layout(), save.storage());
  const StatsRecord stats{.won = 3, .play_frames = 600};
  save.disk->close_gate();
  writer.submit(state_with_money(50), "Reader", stats, 1);
  // read blocks this thread, so the gate has to be opened from another thread once the worker is
  // stuck in the write.
  std::thread opener([&save] {
    save.disk->wait_for_held_write();
    save.disk->open_gate();
  });
  ASSERT_EQ(writer.pending(), 1u);
  // read returns the file only after the pending job has landed.
  const auto read = writer.read();
  opener.join();
  // The outer check is that the read succeeded, the inner one that a file exists.
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, image_of(state_with_money(50), "Reader", stats));
  EXPECT_EQ(writer.pending(), 0u);
  // Letting the job finish did not consume its result; poll hands out each result once.
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{1, std::nullopt}}));  // not lost
  EXPECT_TRUE(writer.poll().empty());
  EXPECT_TRUE(writer.metadata().has_value());
}

TEST(SaveWriter, DroppingTheWriterWritesTheQueuedJobsThenEnds) {
  MemorySave save;
  // The writer is held in a unique_ptr so its destructor can be run at a chosen moment with reset.
  auto writer = std::make_unique<SaveWriter>(layout(), save.storage());
  save.disk->close_gate();
  writer->submit(state_with_money(1), "Held", {}, 1);
  writer->submit(state_with_money(2), "Queued", {}, 2);
  std::thread opener([&save] {
    save.disk->wait_for_held_write();
    // The delay lets reset begin while the first write is still held, so the destructor has to
    // wait for that write and for the queued job.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the drop is under way by now
    save.disk->open_gate();
  });
  writer.reset();
  // The drop returned only after the worker wrote both jobs.
  EXPECT_EQ(save.disk->writes(), 2u);
  EXPECT_EQ(good_record(save.disk->file()).name, "Queued");
  opener.join();
}

TEST(SaveWriter, AStorageFailureIsReportedAndTheWorkerKeepsServing) {
  MemorySave save;
  save.disk->set_file(image_of(state_with_money(1), "Old"));
  SaveWriter writer(layout(), save.storage());
  // The disk fails the rename step with this text, which the writer reports behind its own prefix.
  save.disk->fail_writes_at(WriteStep::Renaming, "game.auto.sav: No space left on device");
  writer.submit(state_with_money(2), "Lost", {}, 1);
  // wait returns once the job is done, so the failure is cleared before the next job runs.
  writer.wait();
  save.disk->fail_writes_at(std::nullopt);
  writer.submit(state_with_money(3), "Kept", {}, 2);
  writer.wait();
  // Both results are still queued, because neither wait nor submit takes them.
  EXPECT_EQ(writer.poll(),
            (std::vector<SaveResult>{{1, "cannot write the save: game.auto.sav: No space left on device"},
                                     {2, std::nullopt}}));
  // The Kept save landing after the failure shows that the worker went on serving.
  EXPECT_EQ(good_record(save.disk->file()).name, "Kept");
}

TEST(SaveWriter, AStateOfTheWrongSizeIsReportedAndTouchesNothing) {
  MemorySave save;
  const Bytes old = image_of(state_with_money(1), "Old");
  save.disk->set_file(old);
  SaveWriter writer(layout(), save.storage());
  // One byte short of the layout's 16144-byte state block.
  writer.submit(Bytes(16143, 0), "Short", {}, 5);
  writer.wait();
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{5, "block 0 holds 16144 bytes, not 16143"}}));
  EXPECT_EQ(save.disk->file(), old);
  // Zero writes shows the size is checked before the storage is touched.
  EXPECT_EQ(save.disk->writes(), 0u);
}

TEST(SaveWriter, AnUnreadableOldFileIsReplacedByANewImage) {
  MemorySave save;
  save.disk->set_file(Bytes{1, 2, 3});
  // The old file cannot be read, so the writer builds as if there were none: the file ends up
  // equal to an image built with no old file.
  save.disk->fail_reads("permission denied");
  SaveWriter writer(layout(), save.storage());
  writer.submit(state_with_money(9), "Fresh", {}, 1);
  writer.wait();
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{1, std::nullopt}}));
  EXPECT_EQ(save.disk->file(), image_of(state_with_money(9), "Fresh"));
}

TEST(SaveWriter, AFailureThatEscapesAJobIsReportedAndEndsTheWorker) {
  MemorySave save;
  SaveWriter writer(layout(), save.storage());
  // Unlike fail_writes_at, this makes the next write throw, so the exception escapes the job.
  save.disk->throw_on_next_write("out of memory");
  writer.submit(state_with_money(1), "Thrown", {}, 1);
  writer.wait();
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{1, "the save writer stopped: out of memory"}}));
  // The worker ends: a job sent while it was still ending finds the result channel closed, and
  // once it is gone jobs are dropped without a count.
  writer.submit(state_with_money(2), "Dropped", {}, 2);
  writer.wait();
  EXPECT_EQ(writer.pending(), 0u);
  EXPECT_TRUE(writer.poll().empty());
  writer.submit(state_with_money(3), "Dropped", {}, 3);
  EXPECT_EQ(writer.pending(), 0u);
  // read returns success with no file instead of blocking on the ended worker, since no write ever
  // reached the disk.
  EXPECT_EQ(writer.read().value(), std::nullopt);  // the lock was let go
}

TEST(SaveWriter, AFailedWriteAtAnyStepLeavesALoadableSave) {
  // Each step gets a fresh MemorySave and writer, so one pass cannot leave state behind for the
  // next.
  for (const WriteStep step : {WriteStep::Writing, WriteStep::Syncing, WriteStep::Renaming}) {
    MemorySave save;
    const Bytes old_state = state_with_money(100);
    save.disk->set_file(image_of(old_state, "Old"));
    SaveWriter writer(layout(), save.storage());

    save.disk->fail_writes_at(step);
    writer.submit(state_with_money(200), "New", {}, 1);
    writer.wait();
    // at(0) throws if no result came, which fails the test instead of reading past the end.
    ASSERT_TRUE(writer.poll().at(0).error);
    // A failed write must leave the old state readable from some good copy.
    EXPECT_EQ(good_record(save.disk->file()).state, old_state) << static_cast<int>(step);

    save.disk->fail_writes_at(std::nullopt);
    writer.submit(state_with_money(200), "New", {}, 2);
    writer.wait();
    EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{2, std::nullopt}}));
    EXPECT_EQ(good_record(save.disk->file()).state, state_with_money(200));
    // No temporary file may remain once the retry has succeeded.
    EXPECT_EQ(save.disk->temporary(), std::nullopt);
  }
}

class TempDir {
 public:
  // mkdtemp creates the directory and replaces the XXXXXX in the buffer with a unique suffix, so
  // the pattern is passed as mutable data.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "autosave-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Bytes contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file as raw bytes; a missing file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SaveWriter, ASaveWrittenThroughTheFileStorageReadsBackInBothCopies) {
  TempDir dir;
  const fs::path path = dir.path() / "game.auto.sav";
  SaveWriter writer(layout(), std::make_unique<platform_sdl3::FileStorage>(path));
  // With no file yet, read succeeds with no bytes and there is no metadata.
  EXPECT_EQ(writer.read().value(), std::nullopt);
  EXPECT_EQ(writer.metadata(), std::nullopt);

  const Bytes state = state_with_money(777);
  const std::string name = "Ｌｅｏｎａ Brightwater";  // more than the state's eight characters
  const StatsRecord stats{.story_battles = 1u << 3, .won = 12, .play_frames = 216000, .best_hit = 999};
  writer.submit(state, name, stats, 42);
  // No wait is needed here, because read drains job 42 before it returns the file.
  const auto read = writer.read();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, contents(path));
  EXPECT_EQ(read->value().size(), 32768u);
  for (const std::size_t copy : {0u, 1u}) {
    // Both copies must give back the full name, not only the part that fits in the state.
    EXPECT_EQ(game::read_copy_record(**read, layout(), copy), (game::SlotRecord{state, name, stats})) << copy;
  }
  EXPECT_TRUE(writer.metadata().has_value());
  // A single directory entry shows that the write's temporary file did not survive.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a file was left";

  // A state one byte short fails with the layout's text and leaves the file as it was.
  const Bytes before = contents(path);
  writer.submit(Bytes(16143, 0), name, stats, 43);
  writer.wait();
  // Job 42's result is still queued, because read did not consume it, so it comes out ahead of 43.
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{42, std::nullopt}, {43, "block 0 holds 16144 bytes, not 16143"}}));
  EXPECT_EQ(contents(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a file was left";
}

TEST(SaveWriter, AFileStorageThatCannotWriteKeepsTheOldSave) {
  TempDir dir;
  const fs::path path = dir.path() / "game.auto.sav";
  const Bytes old_state = state_with_money(5);
  SaveWriter writer(layout(), std::make_unique<platform_sdl3::FileStorage>(path));
  writer.submit(old_state, "Old", {}, 1);
  writer.wait();
  // With write permission gone, FileStorage refuses the write, and the message names the path and
  // says the file is read-only.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);  // the user keeps this save as it is
  writer.submit(state_with_money(6), "New", {}, 2);
  writer.wait();
  // The two results are job 1's, which was never polled, and job 2's failure.
  const auto results = writer.poll();
  ASSERT_EQ(results.size(), 2u);
  ASSERT_TRUE(results[1].error);
  EXPECT_EQ(*results[1].error, "cannot write the save: " + path.string() + ": the file is read-only");
  EXPECT_EQ(good_record(contents(path)).state, old_state);
  // The writer goes on: once the file may be written again, the next save lands.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  writer.submit(state_with_money(7), "Newer", {}, 3);
  writer.wait();
  EXPECT_EQ(writer.poll(), (std::vector<SaveResult>{{3, std::nullopt}}));
  EXPECT_EQ(good_record(contents(path)).state, state_with_money(7));
}

}  // namespace
