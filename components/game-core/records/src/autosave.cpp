#include "game-core/records/autosave.hpp"

#include <fmt/format.h>

#include <exception>
#include <system_error>
#include <utility>

#include "base/fatal.hpp"
#include "game-core/records/save_image.hpp"

namespace game {
namespace {

// What a job whose writing threw is answered with.
std::string stopped_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return fmt::format("the save writer stopped: {}", e.what());
  } catch (...) {
    return "the save writer stopped";
  }
}

// The worker's loop. A job whose writing throws is answered with that failure and ends the worker;
// later jobs are then dropped unanswered.
void serve_save_jobs(base::Receiver<SaveJob>& jobs, base::Sender<SaveResult>& results, LockedStorage& storage,
                     const formats::SaveLayout& layout) noexcept {
  try {
    while (auto job = jobs.recv()) {
      std::optional<std::string> error;
      std::exception_ptr failure;
      try {
        error = write_save_job(storage, layout, *job);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure) error = stopped_text(failure);
      if (!results.send(SaveResult{.id = job->id, .error = std::move(error)}) || failure) return;
    }
  } catch (...) {
    // Nothing is left to tell; closing the channel ends tells the writer the worker is gone.
  }
}

// The worker owns its channel ends, so when it ends, however it ends, the result channel closes and
// a waiting main thread sees that the worker is gone. The job channel closes first: once the main
// thread has seen the worker gone, no later job can be taken in and counted as pending.
void save_writer_thread(base::Receiver<SaveJob> jobs, base::Sender<SaveResult> results,
                        std::shared_ptr<LockedStorage> storage, formats::SaveLayout layout) noexcept {
  serve_save_jobs(jobs, results, *storage, layout);
  { const base::Receiver<SaveJob> closed = std::move(jobs); }
  { const base::Sender<SaveResult> closed = std::move(results); }
}

}  // namespace

std::optional<std::string> write_save_job(LockedStorage& storage, const formats::SaveLayout& layout,
                                          const SaveJob& job) {
  const std::lock_guard lock(storage.mutex);
  auto old_file = storage.storage->read();
  std::optional<std::span<const std::uint8_t>> old;
  if (old_file && *old_file) old = std::span<const std::uint8_t>(**old_file);
  auto image = build_save_image(layout, old, job.state, job.name, job.stats);
  if (!image) return fmt::format("{}", image.error());
  if (auto written = storage.storage->write(*image); !written) return fmt::format("{}", written.error());
  return std::nullopt;
}

std::vector<SaveResult> drain_save_results(base::Receiver<SaveResult>& results) {
  std::vector<SaveResult> out;
  while (auto result = results.try_recv()) out.push_back(std::move(*result));
  return out;
}

SaveWriter::SaveWriter(formats::SaveLayout layout, std::unique_ptr<platform::SaveStorage> storage)
    : SaveWriter(std::move(layout), std::move(storage), base::Channel<SaveJob>::make(),
                 base::Channel<SaveResult>::make()) {}

SaveWriter::SaveWriter(formats::SaveLayout layout, std::unique_ptr<platform::SaveStorage> storage,
                       std::pair<base::Sender<SaveJob>, base::Receiver<SaveJob>> jobs,
                       std::pair<base::Sender<SaveResult>, base::Receiver<SaveResult>> results)
    : results_(std::move(results.second)),
      jobs_(std::move(jobs.first)),
      storage_(std::make_shared<LockedStorage>(std::move(storage))) {
  try {
    worker_ =
        std::thread(save_writer_thread, std::move(jobs.second), std::move(results.first), storage_, std::move(layout));
  } catch (const std::system_error& e) {
    base::fatal(fmt::format("cannot start the save writer's thread: {}", e.what()));
  }
}

SaveWriter::~SaveWriter() {
  jobs_.reset();
  if (worker_.joinable()) worker_.join();
}

void SaveWriter::submit(std::vector<std::uint8_t> state, std::string name, const StatsRecord& stats, std::uint64_t id) {
  if (!jobs_) return;
  if (jobs_->send(SaveJob{.state = std::move(state), .name = std::move(name), .stats = stats, .id = id})) {
    ++pending_;
  }
}

std::vector<SaveResult> SaveWriter::poll() {
  std::vector<SaveResult> out = std::exchange(finished_, {});
  std::vector<SaveResult> arrived = drain_save_results(results_);
  pending_ -= std::min(pending_, arrived.size());
  out.insert(out.end(), std::make_move_iterator(arrived.begin()), std::make_move_iterator(arrived.end()));
  return out;
}

void SaveWriter::wait() {
  while (pending_ > 0) {
    auto result = results_.recv();
    if (!result) {  // the worker is gone
      pending_ = 0;
      return;
    }
    --pending_;
    finished_.push_back(std::move(*result));
  }
}

base::Expected<std::optional<std::vector<std::uint8_t>>, platform::SaveError> SaveWriter::read() {
  wait();
  const std::lock_guard lock(storage_->mutex);
  return storage_->storage->read();
}

std::optional<std::filesystem::file_time_type> SaveWriter::metadata() {
  wait();
  const std::lock_guard lock(storage_->mutex);
  return storage_->storage->modified();
}

}  // namespace game
