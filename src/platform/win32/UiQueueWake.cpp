// The wake-up is a manual-reset event that is set exactly while tasks
// wait, for loops that wait on handles (scripted mode). A window's message
// loop is woken instead by a message posted to the window each time tasks
// start waiting; the window then takes them all.
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/UiQueue.h"

namespace zv {

class UiQueue::Wake {
 public:
  Wake() : event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Wake() {
    if (event) ::CloseHandle(event);
  }
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;

  HANDLE event;
  HWND window = nullptr;
};

UiQueue::UiQueue() : wake_(std::make_unique<Wake>()) {
  if (!wake_->event) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateEvent");
}

UiQueue::~UiQueue() = default;

void UiQueue::Signal() {
  ::SetEvent(wake_->event);
  if (wake_->window) ::PostMessageW(wake_->window, WakeMessage(), 0, 0);
}

void UiQueue::Unsignal() { ::ResetEvent(wake_->event); }

int UiQueue::Fd() const { return -1; }

bool UiQueue::Wait(std::chrono::milliseconds timeout) {
  const DWORD ms = timeout.count() < 0 ? 0 : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  return ::WaitForSingleObject(wake_->event, ms) == WAIT_OBJECT_0;
}

void UiQueue::NotifyWindow(void* window) {
  std::lock_guard lock(mu_);
  wake_->window = static_cast<HWND>(window);
  if (wake_->window && !tasks_.empty()) ::PostMessageW(wake_->window, WakeMessage(), 0, 0);
}

unsigned UiQueue::WakeMessage() {
  static const UINT message = ::RegisterWindowMessageW(L"zvtool.UiQueue.Wake");
  return message;
}

}  // namespace zv
