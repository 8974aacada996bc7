/*
 * Checks the in-memory save storage: reads of nothing before any write, modification times that
 * increase, the temporary copy each failing step leaves, one-shot throws, injected read failures,
 * and the gate holding a write on another thread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "fakes/memory_storage.hpp"

namespace {

using fakes::MemorySave;
using fakes::WriteStep;
using Bytes = std::vector<std::uint8_t>;

TEST(MemoryStorage, ReadsNothingUntilWrittenThenTheBytesAndATime) {
  MemorySave save;
  auto storage = save.storage();
  EXPECT_EQ(storage->read().value(), std::nullopt);
  EXPECT_EQ(storage->modified(), std::nullopt);
  ASSERT_TRUE(storage->write(Bytes{1, 2, 3}));
  EXPECT_EQ(storage->read().value(), Bytes({1, 2, 3}));
  const auto first = storage->modified();
  ASSERT_TRUE(first);
  ASSERT_TRUE(storage->write(Bytes{4}));
  // Each completed write advances the disk clock, so the second time is later than the first.
  EXPECT_GT(*storage->modified(), *first);
  EXPECT_EQ(save.disk->temporary(), std::nullopt);
  EXPECT_EQ(save.disk->writes(), 2u);
}

TEST(MemoryStorage, AFailedStepKeepsTheOldSaveAndLeavesTheTemporaryCopy) {
  const struct {
    WriteStep step;
    Bytes temporary;
  } cases[] = {{WriteStep::Writing, {9, 9}}, {WriteStep::Syncing, {9, 9, 9, 9}}, {WriteStep::Renaming, {9, 9, 9, 9}}};
  for (const auto& c : cases) {
    MemorySave save;
    save.disk->set_file(Bytes{1});
    save.disk->fail_writes_at(c.step, "disk full");
    auto written = save.storage()->write(Bytes{9, 9, 9, 9});
    ASSERT_FALSE(written);
    EXPECT_EQ(fmt::format("{}", written.error()), "cannot write the save: disk full");
    EXPECT_EQ(save.disk->file(), Bytes{1});
    EXPECT_EQ(save.disk->temporary(), c.temporary);
    EXPECT_EQ(save.disk->failed_writes(), 1u);
  }
}

TEST(MemoryStorage, ReadFailuresAndThrowsAreInjected) {
  MemorySave save;
  save.disk->fail_reads("unreadable");
  auto read = save.storage()->read();
  ASSERT_FALSE(read);
  EXPECT_EQ(fmt::format("{}", read.error()), "cannot read the save: unreadable");
  save.disk->throw_on_next_write("boom");
  EXPECT_THROW((void)save.storage()->write(Bytes{1}), std::runtime_error);
  EXPECT_TRUE(save.storage()->write(Bytes{1}));  // only the next one
}

TEST(MemoryStorage, TheGateHoldsAWriteUntilItOpens) {
  MemorySave save;
  save.disk->close_gate();
  std::thread writer([&save] { (void)save.storage()->write(Bytes{5}); });
  // Waiting until the write is held makes the next check see the disk before the write, rather
  // than racing with it.
  save.disk->wait_for_held_write();
  EXPECT_EQ(save.disk->file(), std::nullopt);
  save.disk->open_gate();
  // Joining orders the writer's disk changes before the final read.
  writer.join();
  EXPECT_EQ(save.disk->file(), Bytes{5});
}

}  // namespace
