// Scripted mode: the main window with the headless front end, driven one
// step a line (click, type, select, tab, file, plan, prompt, rework, wait
// idle, sleep, dump).
// Every log line goes to standard output as it is added; notes on steps
// that did nothing go to standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "dialog/Shell.h"
#include "platform/SignalWatcher.h"
#include "platform/UiQueue.h"
#include "production/ImageLoader.h"
#include "session/Session.h"

class CProductionDlg;

namespace zv {

// The headless front end: posts go to the UI queue, to be handed to
// `deliver` there with the time they were posted; the file chooser takes
// the answers the script gave with `file`.
class HeadlessShell : public Shell {
 public:
  using Deliver = std::function<void(unsigned msg, std::intptr_t wparam, std::chrono::steady_clock::time_point posted)>;
  HeadlessShell(std::shared_ptr<UiQueue> queue, std::ostream& err, Deliver deliver)
      : queue_(std::move(queue)), err_(err), deliver_(std::move(deliver)) {}
  void Post(unsigned msg, std::intptr_t wparam) override;
  void Notice(const std::string& line) override { std::fprintf(stderr, "zvtool: %s\n", line.c_str()); }
  std::optional<std::string> ChooseFile(const FileDialogSpec& spec) override;
  void RunAboutBox() override {}
  void EndDialog(int) override { ended_ = true; }
  // The answers the script gave with `prompt`; none left: unanswered.
  std::optional<bool> AskPassFail(const std::string& question) override;
  // The answers the script gave with `rework`; none left: no, as without
  // a display.
  bool ConfirmRework(const std::string& question) override;

  void AnswerFileChooser(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }
  void AnswerPrompt(bool pass) { verdicts_.push_back(pass); }
  void AnswerRework(bool yes) { reworks_.push_back(yes); }
  bool Ended() const { return ended_; }

 private:
  std::shared_ptr<UiQueue> queue_;
  std::ostream& err_;
  Deliver deliver_;
  std::deque<std::optional<std::string>> answers_;
  std::deque<bool> verdicts_;
  std::deque<bool> reworks_;
  bool ended_ = false;
};

class ScriptRunner {
 public:
  // `link`: the port factory, time-outs and wire trace of the window's session.
  ScriptRunner(std::ostream& out, std::ostream& err, ImageLoader& images, LinkSetup link = {});
  ~ScriptRunner();
  // The script at `path` ("-": standard input); nullptr when it cannot be read.
  static std::shared_ptr<std::istream> OpenScript(const std::string& path);
  // Runs the script to its end, then waits until no transfer runs. The
  // input thread holds `in`: a script that closes the window before its end
  // does not wait for the rest of an input that may never end, and the
  // stream lives on with the thread that still reads it.
  int Run(std::shared_ptr<std::istream> in);
  // Prints, at the end, how many messages were handled and the longest
  // delay between a worker's post and its handling.
  void EnableStats() { stats_ = true; }
  CProductionDlg& Window() { return *dlg_; }
  // A termination signal then closes the window as its close box does
  // (cancel, ":STOP", join) without asking, and Run() returns 128 + the
  // signal's number.
  void CloseOnSignals(SignalWatcher& signals) { signals_ = &signals; }

 private:
  void Step(const std::string& line);
  void Dump();
  // Handles posted messages until `done` holds (or the window ended).
  template <typename Done>
  void Pump(Done done);
  void HandleMessage(unsigned msg, std::intptr_t wparam, std::chrono::steady_clock::time_point posted);

  std::ostream& out_;
  std::ostream& err_;
  // Posted messages and the script's lines, which the input thread reads,
  // wait here together for this thread; the input thread may outlive the
  // runner, so it shares the queue, which the runner closes as it goes.
  std::shared_ptr<UiQueue> queue_;
  std::deque<std::string> lines_;  // read, not yet run
  bool eof_ = false;               // the input has ended
  HeadlessShell shell_;
  std::unique_ptr<CProductionDlg> dlg_;
  std::unique_ptr<class LogEcho> echo_;
  bool stats_ = false;
  SignalWatcher* signals_ = nullptr;
  // A signal as the watching thread took it, for this thread to act on.
  std::atomic<int> pendingSignal_{0};
  int signalled_ = 0;
  bool outputLost_ = false;  // standard output or error could not be written
  long messages_ = 0;
  std::chrono::steady_clock::duration longestDelay_{};
};

}  // namespace zv
