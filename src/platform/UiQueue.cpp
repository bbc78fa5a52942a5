#include "platform/UiQueue.h"

#include <utility>

namespace zv {

void UiQueue::Post(Task task) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  tasks_.push_back(std::move(task));
  // One wake-up per batch: the UI thread takes the whole batch in.
  if (tasks_.size() == 1) Signal();
}

UiQueue::Task UiQueue::Take() {
  std::lock_guard lock(mu_);
  if (tasks_.empty()) return {};
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  if (tasks_.empty()) Unsignal();
  return task;
}

std::deque<UiQueue::Task> UiQueue::TakeAll() {
  std::lock_guard lock(mu_);
  if (tasks_.empty()) return {};
  Unsignal();
  return std::exchange(tasks_, {});
}

void UiQueue::Clear() {
  // The tasks are destroyed outside the lock: what they hold may post.
  std::deque<Task> dropped = TakeAll();
}

void UiQueue::Close() {
  std::deque<Task> dropped;
  std::lock_guard lock(mu_);
  closed_ = true;
  if (tasks_.empty()) return;
  Unsignal();
  dropped.swap(tasks_);
}

}  // namespace zv
