// Work handed to a UI thread by other threads. Tasks wait here in posting
// order until the UI thread takes them; the queue's wake-up handle is
// signalled exactly while tasks wait, so the UI thread's loop can sleep on
// it: a descriptor that is readable (POSIX), or an event that is set and,
// when a window was named, a message posted to that window (Windows).
//
// The hand-over goes through the queue's own lock, so thread checkers see
// it; a toolkit's event queue would hide it from them.
//
// A worker may outlive the window it posts to for a moment. Hold the queue
// through a shared_ptr where that can happen: the owner closes it as it
// goes, and a late post is then dropped instead of reaching a window that
// is no longer there.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zv {

class UiQueue {
 public:
  using Task = std::function<void()>;

  // Throws std::system_error when the system gives no wake-up handle.
  UiQueue();
  // Closes the wake-up handle.
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // Any thread. Dropped once the queue is closed.
  void Post(Task task);

  // UI thread: the oldest task, or an empty Task when none waits.
  Task Take();
  // UI thread: every task that waits, oldest first.
  std::deque<Task> TakeAll();
  // Drops what waits; later posts queue as before.
  void Clear();
  // The owner is going: what waits is dropped, and so is every later post.
  void Close();

  // Readable while tasks wait, for an event loop to watch; -1 on Windows,
  // where Wait() and NotifyWindow() serve.
  int Fd() const;
  // Waits at most `timeout` for a task; true when one waits.
  bool Wait(std::chrono::milliseconds timeout);
  // Windows: from now on, each time tasks start waiting, WakeMessage() is
  // posted to `window` (an HWND), whose handler then takes everything that
  // waits (TakeAll). Tasks already waiting get their message at once. Null
  // stops the messages. Elsewhere there are no such windows: nothing happens.
  void NotifyWindow(void* window);
  // The registered window message of NotifyWindow (0 outside Windows).
  static unsigned WakeMessage();

 private:
  class Wake;  // the system's handle: an eventfd, or an event
  // Under mu_: tasks began to wait, or none waits any more.
  void Signal();
  void Unsignal();

  std::mutex mu_;
  std::deque<Task> tasks_;
  bool closed_ = false;
  std::unique_ptr<Wake> wake_;
};

}  // namespace zv
