// The termination signals (SIGTERM, SIGINT, SIGHUP) turned into an event a
// front end handles in its own loop, like a click on the window's close
// box: a running transfer is cancelled (":STOP" reaches the instrument)
// and its worker joined before the program ends. Without it such a signal
// ends the program at once and leaves the instrument in its download mode.
//
// Signals belong to the process: one watcher at a time, made on the main
// thread before other threads start.
//
// On Windows a console's close, a log-off or a shutdown ends the process
// once its handler returns; the handler holds it (at most 4 s) until the
// watcher goes. So the watcher goes after the window or the script has
// stopped its transfer and joined the worker.
#pragma once

#include <chrono>

namespace zv {

class SignalWatcher {
 public:
  // Catches the signals from now on.
  SignalWatcher();
  // Gives them back their previous handling.
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // Readable once a signal has arrived: for an event loop to watch (-1 on
  // Windows, whose console events have no descriptor; Wait() serves there).
  int Fd() const { return readFd_; }
  // The signal that arrived first since the last call, 0 when none did.
  int Take();
  // Waits at most `timeout` for a signal; the signal, or 0.
  int Wait(std::chrono::milliseconds timeout);
  // Any thread: ends a Wait in progress (or the next one) without a
  // signal, which then returns 0. For a loop whose work ended meanwhile.
  void Wake();

 private:
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace zv
