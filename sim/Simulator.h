// One instrument on one line: reads frames, runs them against the model and
// the download store, answers them at the paced line rate, and injects the
// configured faults.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Download.h"
#include "Framer.h"
#include "Instrument.h"
#include "Line.h"
#include "Options.h"
#include "StateFile.h"

namespace zvsim {

using Clock = std::chrono::steady_clock;

// Set by SIGINT, SIGTERM and SIGHUP; the loop ends and the link is removed.
extern volatile std::sig_atomic_t g_stopRequested;

class Simulator {
 public:
  Simulator(const Options& options, Line& line);
  ~Simulator();
  // Runs until a stop signal or a hang-up fault; returns the exit code.
  int Run();

 private:
  // Waits for input until `deadline` (forever without one) and appends it to
  // the buffer. False when a stop was requested or the line failed.
  bool Wait(std::optional<Clock::time_point> deadline);
  bool WaitUntil(Clock::time_point t);
  // False when the simulator must end (hang-up fault).
  bool Handle(FrameKind kind, const std::vector<std::uint8_t>& frame, Clock::time_point completeAt);
  std::string Answer(FrameKind kind, const std::vector<std::uint8_t>& frame, bool* writeState);
  std::optional<std::string> ApplyFaults(long frameNo, std::string reply);
  bool Send(const std::string& reply, Clock::time_point completeAt);
  void FinishDownload();
  void WriteState();
  Clock::duration ByteTime() const;
  Clock::duration PauseWindow() const;

  const Options& options_;
  Line& line_;
  Instrument instrument_;
  Download download_;
  Counters counters_;
  std::FILE* wire_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  Clock::time_point firstByte_{};
  Clock::time_point lastByte_{};
  Clock::time_point rxFree_{};
  Clock::time_point txFree_{};
  bool lineFailed_ = false;
  std::uint32_t random_ = 0x2545F491;
};

}  // namespace zvsim
