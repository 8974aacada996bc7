#pragma once

// A save storage in memory that behaves like the file storage (the new bytes go to a temporary copy,
// are synced, then renamed over the save) and can be told to fail at any of those steps, to fail its
// reads, to throw, or to hold a write at a gate until the test lets it go. The "disk" is shared
// between the storage and the test, which keeps looking at it after handing the storage away.
//
// Like a file, the disk's contents are not guarded: two threads that use them without ordering
// their uses race, and ThreadSanitizer says so. Only the gate may be used from any thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/storage.hpp"

namespace fakes {

enum class WriteStep : std::uint8_t { Writing, Syncing, Renaming };

class MemoryDisk {
 public:
  // The save, or nothing when there is none.
  std::optional<std::vector<std::uint8_t>> file() const;
  // Puts a save in place as if written now.
  void set_file(std::optional<std::vector<std::uint8_t>> bytes);
  // What an unfinished write left beside the save (its bytes so far), or nothing.
  std::optional<std::vector<std::uint8_t>> temporary() const;

  // Every later write fails at this step with the message, until cleared with nothing.
  void fail_writes_at(std::optional<WriteStep> step, std::string message = "injected failure");
  // Every later read fails with the message, until cleared with nothing.
  void fail_reads(std::optional<std::string> message);
  // The next write throws std::runtime_error with the message.
  void throw_on_next_write(std::string message);

  // Writes wait at the gate (before touching anything) until it opens again.
  void close_gate();
  void open_gate();
  // Blocks until a write is waiting at the closed gate.
  void wait_for_held_write();

  std::size_t reads() const;
  std::size_t writes() const;  // completed
  std::size_t failed_writes() const;

 private:
  friend class MemoryStorage;

  // The gate.
  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool gate_closed_ = false;
  bool write_held_ = false;

  std::optional<std::vector<std::uint8_t>> file_;
  std::optional<std::vector<std::uint8_t>> temporary_;
  std::optional<WriteStep> fail_at_;
  std::string fail_message_;
  std::optional<std::string> read_failure_;
  std::optional<std::string> throw_message_;
  std::size_t reads_ = 0;
  std::size_t writes_ = 0;
  std::size_t failed_writes_ = 0;
  std::int64_t clock_ = 0;  // seconds; every completed write advances it
  std::optional<std::filesystem::file_time_type> modified_;
};

class MemoryStorage final : public platform::SaveStorage {
 public:
  explicit MemoryStorage(std::shared_ptr<MemoryDisk> disk) : disk_(std::move(disk)) {}

  [[nodiscard]] base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> read() override;
  [[nodiscard]] base::Expected<void, platform::SaveError> write(std::span<const std::uint8_t> bytes) override;
  std::optional<std::filesystem::file_time_type> modified() override;

 private:
  std::shared_ptr<MemoryDisk> disk_;
};

// A new disk and a storage on it.
struct MemorySave {
  std::shared_ptr<MemoryDisk> disk = std::make_shared<MemoryDisk>();
  std::unique_ptr<MemoryStorage> storage() const { return std::make_unique<MemoryStorage>(disk); }
};

}  // namespace fakes
