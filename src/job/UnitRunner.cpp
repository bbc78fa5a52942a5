#include "job/UnitRunner.h"

#include <system_error>
#include <utility>

namespace zv::job {

bool UnitRunner::Start(Body body) {
  try {
    thread_ = std::thread([this, body = std::move(body)] { body(session_, stop_); });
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

void UnitRunner::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zv::job
