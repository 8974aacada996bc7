/*
 * MemoryStorage reads and writes through a shared MemoryDisk, which holds the save, the temporary
 * copy, the injected failures, the counters and the gate. A write first waits at the gate while it
 * is closed, then may throw, then copies into the temporary and either stops at the injected step
 * or moves the temporary over the save. Only the gate fields are guarded by the mutex.
 */
#include "fakes/memory_storage.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace fakes {

std::optional<std::vector<std::uint8_t>> MemoryDisk::file() const { return file_; }

void MemoryDisk::set_file(std::optional<std::vector<std::uint8_t>> bytes) {
  file_ = std::move(bytes);
  // Each set_file and each completed write advances the clock by one second, so modification times
  // strictly increase: after two writes the time is two seconds past the clock's epoch.
  ++clock_;
  modified_ = std::filesystem::file_time_type(std::chrono::seconds(clock_));
}

std::optional<std::vector<std::uint8_t>> MemoryDisk::temporary() const { return temporary_; }

void MemoryDisk::fail_writes_at(std::optional<WriteStep> step, std::string message) {
  fail_at_ = step;
  fail_message_ = std::move(message);
}

void MemoryDisk::fail_reads(std::optional<std::string> message) { read_failure_ = std::move(message); }

void MemoryDisk::throw_on_next_write(std::string message) { throw_message_ = std::move(message); }

void MemoryDisk::close_gate() {
  const std::lock_guard lock(gate_mutex_);
  gate_closed_ = true;
}

void MemoryDisk::open_gate() {
  {
    const std::lock_guard lock(gate_mutex_);
    gate_closed_ = false;
  }
  gate_changed_.notify_all();
}

void MemoryDisk::wait_for_held_write() {
  std::unique_lock lock(gate_mutex_);
  gate_changed_.wait(lock, [this] { return write_held_; });
}

std::size_t MemoryDisk::reads() const { return reads_; }

std::size_t MemoryDisk::writes() const { return writes_; }

std::size_t MemoryDisk::failed_writes() const { return failed_writes_; }

base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> MemoryStorage::read() {
  ++disk_->reads_;
  if (disk_->read_failure_) return base::unexpected(platform::SaveError::Read{*disk_->read_failure_});
  return disk_->file_;
}

base::Expected<void, platform::SaveError> MemoryStorage::write(std::span<const std::uint8_t> bytes) {
  MemoryDisk& d = *disk_;
  {
    std::unique_lock lock(d.gate_mutex_);
    if (d.gate_closed_) {
      d.write_held_ = true;
      // Wakes wait_for_held_write, which needs to know a write has reached the gate before it
      // checks the disk.
      d.gate_changed_.notify_all();
      d.gate_changed_.wait(lock, [&d] { return !d.gate_closed_; });
      d.write_held_ = false;
    }
  }
  // std::exchange clears the message, so only one write throws, and it does so before any bytes
  // are touched.
  if (d.throw_message_) throw std::runtime_error(*std::exchange(d.throw_message_, std::nullopt));

  const auto fail = [&d] {
    ++d.failed_writes_;
    return base::unexpected(platform::SaveError::Write{d.fail_message_});
  };
  // Writing: a failure leaves the first half of the bytes in the temporary copy.
  if (d.fail_at_ == WriteStep::Writing) {
    // With four bytes, two are left in the temporary; with one byte, none are.
    d.temporary_.emplace(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    return fail();
  }
  d.temporary_.emplace(bytes.begin(), bytes.end());
  // Both later steps fail with all the bytes in the temporary, and the old save stays in place.
  if (d.fail_at_ == WriteStep::Syncing || d.fail_at_ == WriteStep::Renaming) return fail();
  d.file_ = std::exchange(d.temporary_, std::nullopt);
  ++d.writes_;
  ++d.clock_;
  d.modified_ = std::filesystem::file_time_type(std::chrono::seconds(d.clock_));
  return {};
}

std::optional<std::filesystem::file_time_type> MemoryStorage::modified() {
  // With no save there is no time, even though set_file(nothing) stamped one.
  if (!disk_->file_) return std::nullopt;
  return disk_->modified_;
}

}  // namespace fakes
