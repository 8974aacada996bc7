#pragma once

// Background jobs: each runs on its own detached thread, sends exactly one message over its own
// channel and ends. A job group counts the running jobs, so that the program can cancel them and
// wait a bounded time before it ends; the cancel flag ends a running exchange of the HTTPS client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/channel.hpp"
#include "base/fatal.hpp"
#include "launcher/online/https_client.hpp"

namespace launcher {

class JobGroup {
 public:
  const std::atomic<bool>& cancel_flag() const { return cancel_; }

  // Sets the cancel flag and waits at most `limit` for the running jobs; true when none is left.
  bool cancel_and_wait(std::chrono::milliseconds limit);

  void started();
  void ended();

 private:
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

// Starts `work` on a new thread; its result, or `failed` of the text of what it threw, is the one
// message. The receiving end goes back to the caller; a message for a dropped receiver is lost.
template <typename T>
base::Receiver<T> start_job(const std::shared_ptr<JobGroup>& group, std::function<T()> work,
                            std::function<T(std::string)> failed) {
  auto [sender, receiver] = base::Channel<T>::make();
  group->started();
  try {
    std::thread([group, sender = std::move(sender), work = std::move(work), failed = std::move(failed)]() mutable {
      {
        // Everything the job holds is gone before the group counts it ended.
        auto to = std::move(sender);
        auto job = std::move(work);
        auto on_throw = std::move(failed);
        try {
          to.send(job());
        } catch (const std::exception& e) {
          to.send(on_throw(e.what()));
        } catch (...) {
          to.send(on_throw("the job failed"));
        }
      }
      group->ended();
    }).detach();
  } catch (const std::system_error&) {
    base::fatal("failed to spawn thread");
  }
  return std::move(receiver);
}

// What the online jobs work with: the addresses and limits, the fetch (the HTTPS client, or a
// test's fake) and the group that counts them.
struct OnlineServices {
  OnlineConfig config;
  HttpsFetch fetch;
  std::shared_ptr<JobGroup> jobs = std::make_shared<JobGroup>();
};

// The services over the real client, which reads the group's cancel flag.
OnlineServices make_online_services(OnlineConfig config);

}  // namespace launcher
