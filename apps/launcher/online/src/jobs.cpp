/*
 * Counts the running jobs under a mutex and wakes every waiter when one ends; the fetch made here
 * builds a new client for each request, over the group's cancel flag.
 */
#include "launcher/online/jobs.hpp"

namespace launcher {

bool JobGroup::cancel_and_wait(std::chrono::milliseconds limit) {
  cancel_ = true;
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void JobGroup::started() {
  std::lock_guard lock(mutex_);
  ++running_;
}

void JobGroup::ended() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  idle_.notify_all();
}

OnlineServices make_online_services(OnlineConfig config) {
  OnlineServices services;
  services.config = std::move(config);
  // The lambda holds the shared group, so the flag it points to lives as long as the fetch.
  services.fetch = [jobs = services.jobs, ca = services.config.ca_file](const HttpsRequest& request) {
    return HttpsClient(ca, &jobs->cancel_flag()).get(request);
  };
  return services;
}

}  // namespace launcher
