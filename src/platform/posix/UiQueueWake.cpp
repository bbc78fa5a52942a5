// The wake-up is an eventfd whose counter is 1 exactly while tasks wait: a
// poll() or a socket notifier sees it readable until the last task is
// taken, however the posts and the takes interleave.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/UiQueue.h"
#include "platform/posix/UniqueFd.h"

namespace zv {

class UiQueue::Wake {
 public:
  UniqueFd fd;
};

UiQueue::UiQueue() : wake_(std::make_unique<Wake>()) {
  wake_->fd.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_->fd) throw std::system_error(errno, std::generic_category(), "eventfd");
}

UiQueue::~UiQueue() = default;

void UiQueue::Signal() {
  const std::uint64_t one = 1;
  // Only fails on a full counter, which holds at most 1 here.
  [[maybe_unused]] ssize_t n = ::write(wake_->fd.Get(), &one, sizeof one);
}

void UiQueue::Unsignal() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = ::read(wake_->fd.Get(), &count, sizeof count);
}

int UiQueue::Fd() const { return wake_->fd.Get(); }

bool UiQueue::Wait(std::chrono::milliseconds timeout) {
  pollfd p{wake_->fd.Get(), POLLIN, 0};
  const int ms = timeout.count() < 0            ? 0
                 : timeout.count() > 0x7fffffff ? 0x7fffffff
                                                : static_cast<int>(timeout.count());
  // An interruption by a signal returns early: the caller's loop looks at
  // its signals and its deadline again.
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

void UiQueue::NotifyWindow(void*) {}

unsigned UiQueue::WakeMessage() { return 0; }

}  // namespace zv
