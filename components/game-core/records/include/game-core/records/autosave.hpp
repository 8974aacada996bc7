#pragma once

// The autosave's writer: one worker thread that takes save jobs over a channel, writes each into the
// autosave's storage (read the old file, build the new image, write it through the storage) and
// sends back a result over a second channel; the game collects the results once a step.
//
// The storage is the only object the two threads share, behind one lock: the worker holds it for a
// whole job, the main thread for one storage call after it has waited for every job already handed
// over, so a read never sees a half-written save and a read right after a submit sees that job's
// file. The lock is never held while waiting on a channel. Everything but the worker's own loop runs
// on the main thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "base/expected.hpp"
#include "formats/save.hpp"
#include "game-core/records/stats.hpp"
#include "platform/storage.hpp"

namespace game {

struct SaveJob {
  std::vector<std::uint8_t> state;  // a copy of the game-state image
  std::string name;                 // the hero's name, UTF-8
  StatsRecord stats;
  std::uint64_t id = 0;  // chosen by the submitter, returned with the result
};

struct SaveResult {
  std::uint64_t id = 0;
  std::optional<std::string> error;  // nothing when the save was written
  friend bool operator==(const SaveResult&, const SaveResult&) = default;
};

// The autosave's storage and its lock.
struct LockedStorage {
  explicit LockedStorage(std::unique_ptr<platform::SaveStorage> s) : storage(std::move(s)) {}
  std::mutex mutex;
  std::unique_ptr<platform::SaveStorage> storage;
};

class SaveWriter {
 public:
  // Starts the worker over the storage. A thread that cannot be started stops the program.
  SaveWriter(formats::SaveLayout layout, std::unique_ptr<platform::SaveStorage> storage);
  // Closes the job channel, lets the worker write the jobs already queued, and waits for it to end.
  // Their results are not collected.
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  // Queues a job. Once the worker has ended the job is dropped without a result.
  void submit(std::vector<std::uint8_t> state, std::string name, const StatsRecord& stats, std::uint64_t id);
  // The results collected by wait, then those already in the channel, in order; never blocks.
  std::vector<SaveResult> poll();
  // Blocks until every job handed over has answered (or the worker is gone); the results wait for
  // the next poll.
  void wait();
  // The autosave file as the storage reads it, after the pending jobs.
  [[nodiscard]] base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> read();
  // The autosave file's last-write time, after the pending jobs.
  std::optional<std::filesystem::file_time_type> metadata();

  // Jobs handed over and not yet answered.
  std::size_t pending() const noexcept { return pending_; }

 private:
  SaveWriter(formats::SaveLayout layout, std::unique_ptr<platform::SaveStorage> storage,
             std::pair<base::Sender<SaveJob>, base::Receiver<SaveJob>> jobs,
             std::pair<base::Sender<SaveResult>, base::Receiver<SaveResult>> results);

  base::Receiver<SaveResult> results_;
  std::optional<base::Sender<SaveJob>> jobs_;
  std::shared_ptr<LockedStorage> storage_;
  std::thread worker_;
  std::size_t pending_ = 0;
  std::vector<SaveResult> finished_;
};

// Writes one job into the storage under its lock: the old file (a missing one or a read error both
// count as none), the new image, the write. Nothing on success, else the error's display text.
std::optional<std::string> write_save_job(LockedStorage& storage, const formats::SaveLayout& layout,
                                          const SaveJob& job);

// Every result that can be taken without blocking, in order.
std::vector<SaveResult> drain_save_results(base::Receiver<SaveResult>& results);

}  // namespace game
