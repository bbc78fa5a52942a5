// One unit's job on a thread of its own, with the unit's own session and
// stop flag: what the command line runs for each port and the station for
// each slot. The body makes the job on that thread (with the front end's
// sink) and runs it; Stop() reaches it from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "session/Session.h"

namespace zv::job {

class UnitRunner {
 public:
  using Body = std::function<void(Session& session, const std::atomic<bool>& stop)>;

  explicit UnitRunner(LinkSetup setup) : session_(std::move(setup)) {}
  virtual ~UnitRunner() { Join(); }
  UnitRunner(const UnitRunner&) = delete;
  UnitRunner& operator=(const UnitRunner&) = delete;

  // False when no thread could be started (nothing ran).
  bool Start(Body body);
  // From any thread: the step in progress ends at once, and no other starts.
  void Stop();
  void Join();
  bool Joinable() const { return thread_.joinable(); }

 protected:
  // Stop()'s own part for what else the job waits on (an operator's
  // answer), after the flag is raised and before the line's wait ends.
  virtual void Stopping() {}

 private:
  Session session_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace zv::job
