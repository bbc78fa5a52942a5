/*
 * Runs a unit's job on its own thread; after Stop() the flag stays raised until Resume() lowers
 * it.
 */
#include "job/UnitRunner.h"

#include <system_error>
#include <utility>

namespace zv::job {

bool UnitRunner::Start(Sink& sink, Body body) {
  try {
    thread_ = std::thread([this, &sink, body = std::move(body)] {
      Job job = MakeJob(sink);
      body(job);
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void UnitRunner::Stop() {
  stop_ = true;
  Stopping();
  session_.Cancel();
}

void UnitRunner::Resume() {
  stop_ = false;
  session_.Resume();
}

void UnitRunner::Join() {
  // A thread never started or already joined is skipped, so Join() may be repeated.
  if (thread_.joinable()) thread_.join();
}

}  // namespace zv::job
