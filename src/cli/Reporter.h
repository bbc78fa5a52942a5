// Everything the command line shows while the ports work: log lines,
// progress, the console's replies and one result line per port at the end.
// Any thread may report; output is serialised here.
//
// Human output (log lines, progress, results) goes to standard error, the
// verb's data (a console reply) to standard output. With --json every
// event is one JSON object a line on standard output instead. Text from
// outside is shown with its control characters made visible.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExitStatus.h"
#include "plan/Runner.h"
#include "platform/Json.h"

namespace zv::cli {

class Reporter {
 public:
  enum class Style {
    Bars,   // a terminal: one live bar per port, redrawn in place, fitted to
            // its width as it changes (below 40 columns: plain lines)
    Lines,  // not a terminal: a plain line per port per 10 %
    Json,   // one JSON object a line
  };
  using Clock = std::chrono::steady_clock;

  // `width`: the terminal's columns for Bars, read again when it resizes.
  Reporter(Style style, std::FILE* data, std::FILE* human, int width = 80);
  ~Reporter();
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // The ports in the order of the result lines and bars.
  void SetPorts(const std::vector<std::string>& ports);
  // A line shown under its port (empty: a line of no port's, shown alone).
  // The record is kept by the job and the verbs, never here.
  void Show(const std::string& port, const std::string& text);
  // A problem of the port's line or of the record, in the tool's own words
  // (standard error; a {"type":"warning"} object with --json).
  void Warning(const std::string& port, const std::string& text);
  // A problem of the tool's own (a trace file that can no longer be
  // written), on standard error in every style, after "zvtool: ".
  void Notice(const std::string& text);
  void Progress(const std::string& port, std::size_t sent, std::size_t total);
  void Reply(const std::string& port, const std::string& text);
  // A test's measurement and step verdict: --json objects only (the log
  // lines show them otherwise).
  void Measurement(const std::string& port, const plan::Measurement& m);
  void TestStep(const std::string& port, const plan::Step& step, const plan::StepOutcome& o);
  // The port's result line at once, then what the unit took: the bytes
  // written and the time.
  void Result(const std::string& port, Status status, const std::string& detail, std::size_t bytes, double seconds);
  // A result line alone (no unit's job behind it).
  void Result(const std::string& port, Status status, const std::string& detail);
  // Rows of this run that the line's server has not taken yet.
  void RecordPending(std::int64_t rows);
  // The final bars stay on the screen.
  void Finish();
  // Called once, on the reporting thread, when standard output or standard
  // error can no longer be written (a closed pipe, a full disk), after the
  // reason is said on the other stream. Empty: nobody else is told.
  void OnOutputFailed(std::function<void()> fn);
  bool OutputFailed() const { return outputFailed_; }

  // For tests of the bar: the line drawn for one port, at most width - 1
  // columns.
  static std::string BarLine(const std::string& port, std::size_t sent, std::size_t total, double seconds, int width);

 private:
  struct PortState {
    std::string port;
    std::size_t sent = 0, total = 0;
    int lastTenth = 0;     // Lines: the last 10 % step printed
    int lastPercent = -1;  // Json: the last percent printed
    bool started = false;
    Clock::time_point start{};
    Status status = Status::Ok;
    std::string detail;
    bool done = false;
  };
  PortState& State(const std::string& port);
  bool BarsFit() const;
  // True when the terminal's width changed since it was last read (the
  // bars then are erased already).
  bool FollowResize();
  void Line(const Json& object);  // a --json line on data_
  void EraseBars();
  void DrawBars();
  void ShowLocked(const std::string& port, const std::string& text);
  void ResultLocked(const std::string& port, Status status, const std::string& detail,
                    const std::optional<std::pair<std::size_t, double>>& took);
  // Flushes and notices an output that is gone; the caller holds mu_.
  void Flush(std::FILE* f);

  std::mutex mu_;
  Style style_;
  std::FILE* data_;
  std::FILE* human_;
  int width_;
  unsigned resizes_ = 0;  // the terminal's resizes when width_ was read
  std::vector<PortState> ports_;
  std::vector<std::size_t> drawnCols_;  // the bar lines on the screen below the log, their columns
  Clock::time_point lastDraw_{};
  bool multiPort_ = false;
  std::function<void()> onOutputFailed_;
  std::atomic<bool> outputFailed_{false};
};

}  // namespace zv::cli
