#include "ui/script/ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <thread>

#include "app/ProductionDlg.h"
#include "platform/Json.h"
#include "platform/Utf8.h"
#include "platform/Utf8Path.h"
#include "res/Resource.h"

namespace zv {

namespace {

constexpr const char* kPageNames[] = {"independ", "series", "parallel", "track"};

int PageIndex(const std::string& word) {
  for (int i = 0; i < 4; ++i)
    if (word == kPageNames[i]) return i;
  return -1;
}

Json JsonControls(const Dialog& d) {
  Json controls = Json::object();
  for (int id : d.Ids()) {
    const ControlState& s = d.State(id);
    Json c = {{"text", s.text}, {"enabled", s.enabled}, {"shown", s.shown}};
    switch (s.def->kind) {
      case Ctl::Radio: c["checked"] = s.checked; break;
      case Ctl::Progress: c["pos"] = s.pos; break;
      case Ctl::Picture: c["picture"] = s.image != nullptr; break;
      case Ctl::Combo:
      case Ctl::ListBox:
      case Ctl::Tab:
        c["sel"] = s.curSel;
        c["items"] = s.items;
        break;
      default: break;
    }
    controls[std::to_string(id)] = std::move(c);
  }
  return controls;
}

}  // namespace

// Prints each line added to the activity log.
class LogEcho : public DialogView {
 public:
  LogEcho(const Dialog& wnd, std::ostream& out) : wnd_(wnd), out_(out) {}
  void Changed(int id, Aspect aspect, int index) override {
    if (id != res::IDC_LOG || aspect != Aspect::ItemInserted) return;
    // A line from outside (an instrument's reply) shows its control
    // characters: it can neither move a terminal's cursor nor pass for two
    // lines to the script that reads them.
    std::string_view line = wnd_.Items(id)[index];
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    out_ << VisibleText(line) << '\n';
    out_.flush();
  }
  void DialogShown(bool) override {}

 private:
  const Dialog& wnd_;
  std::ostream& out_;
};

void HeadlessShell::Post(unsigned msg, std::intptr_t wparam) {
  queue_->Post([this, msg, wparam, posted = std::chrono::steady_clock::now()] { deliver_(msg, wparam, posted); });
}

std::optional<std::string> HeadlessShell::ChooseFile(const FileDialogSpec& spec) {
  if (answers_.empty()) {
    err_ << "note: file chooser (" << spec.initialName << ") cancelled: no `file` step answered it\n";
    return std::nullopt;
  }
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<bool> HeadlessShell::AskPassFail(const std::string& question) {
  if (verdicts_.empty()) {
    err_ << "note: prompt \"" << question << "\" unanswered: no `prompt` step answered it\n";
    return std::nullopt;
  }
  const bool pass = verdicts_.front();
  verdicts_.pop_front();
  return pass;
}

bool HeadlessShell::ConfirmRework(const std::string&) {
  if (reworks_.empty()) {
    err_ << "note: rework question unanswered, so not reworked: no `rework` step answered it\n";
    return false;
  }
  const bool yes = reworks_.front();
  reworks_.pop_front();
  return yes;
}

ScriptRunner::ScriptRunner(std::ostream& out, std::ostream& err, ImageLoader& images, LinkSetup link)
    : out_(out),
      err_(err),
      queue_(std::make_shared<UiQueue>()),
      shell_(queue_, err, [this](unsigned msg, std::intptr_t wparam, std::chrono::steady_clock::time_point posted) {
        HandleMessage(msg, wparam, posted);
      }) {
  dlg_ = std::make_unique<CProductionDlg>(shell_, images, std::move(link));
  echo_ = std::make_unique<LogEcho>(dlg_->Window(), out_);
  dlg_->Window().SetView(echo_.get());
}

ScriptRunner::~ScriptRunner() {
  // A reader still waiting on its input posts to nobody from now on.
  queue_->Close();
  if (dlg_) dlg_->Window().SetView(nullptr);
}

void ScriptRunner::HandleMessage(unsigned msg, std::intptr_t wparam, std::chrono::steady_clock::time_point posted) {
  ++messages_;
  longestDelay_ = std::max(longestDelay_, std::chrono::steady_clock::now() - posted);
  dlg_->OnMessage(msg, wparam);
}

template <typename Done>
void ScriptRunner::Pump(Done done) {
  for (;;) {
    if (UiQueue::Task task = queue_->Take()) {
      task();
      continue;
    }
    if (int sig = shell_.Ended() ? 0 : pendingSignal_.exchange(0)) {
      signalled_ = sig;
      dlg_->CloseNow();
      continue;
    }
    // Output nobody reads any more (`zvtool --script … | head`) ends the run
    // as a signal does: a transfer is stopped, not left running.
    if (!outputLost_ && !shell_.Ended() && (out_.fail() || err_.fail())) {
      outputLost_ = true;
      dlg_->CloseNow();
      continue;
    }
    if (shell_.Ended() || done()) return;
    // A signal is looked at again after this long.
    queue_->Wait(std::chrono::milliseconds(50));
  }
}

std::shared_ptr<std::istream> ScriptRunner::OpenScript(const std::string& path) {
  // Standard input is the process's own: it outlives any reader.
  if (path == "-") return std::shared_ptr<std::istream>(&std::cin, [](std::istream*) {});
  auto in = std::make_shared<std::ifstream>(PathFromUtf8(path));
  if (!*in) return nullptr;
  return in;
}

int ScriptRunner::Run(std::shared_ptr<std::istream> in) {
  dlg_->OnInitDialog();

  // Signals are watched on a thread of their own: a step may be inside a
  // wait on a silent instrument, which the signal cuts short at once; the
  // close itself then runs on this thread, between steps.
  // Stopped and joined when Run returns.
  std::jthread watcher;
  if (signals_) {
    watcher = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        if (int sig = signals_->Wait(std::chrono::milliseconds(50))) {
          pendingSignal_ = sig;
          dlg_->StopWaiting();
          queue_->Post([] {});  // wakes the loop
        }
      }
    });
  }

  // The input thread only queues lines; every step runs on this thread.
  std::thread reader([q = queue_, this, in = std::move(in)] {
    std::string line;
    while (std::getline(*in, line)) q->Post([this, line] { lines_.push_back(line); });
    q->Post([this] { eof_ = true; });
  });

  for (;;) {
    // Handle posted messages while waiting for the next line.
    Pump([this] { return !lines_.empty() || eof_; });
    if (shell_.Ended()) break;
    if (lines_.empty()) break;  // end of input
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    Step(line);
  }
  // At the end of the input: no thread is left running. (A window closed
  // by the script has already stopped and joined its worker.)
  if (!shell_.Ended()) Pump([this] { return !dlg_->TransferRunning(); });

  // The reader ends at the end of the input; a window closed by the script
  // does not wait for an interactive input that may never end (the reader
  // owns what it reads).
  if (eof_)
    reader.join();
  else
    reader.detach();
  if (stats_) {
    err_ << "stats: messages " << messages_ << ", longest post-to-handling delay "
         << std::chrono::duration<double, std::milli>(longestDelay_).count() << " ms\n";
  }
  // As a shell reports a program ended by SIGPIPE, once the instrument is
  // safe.
  constexpr int kBrokenPipeExit = 128 + 13;
  if (signalled_) return 128 + signalled_;
  return outputLost_ ? kBrokenPipeExit : 0;
}

void ScriptRunner::Step(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream words(line);
  std::string verb;
  if (!(words >> verb) || verb[0] == '#') return;

  auto note = [&](const std::string& why) { err_ << "note: `" << line << "`: " << why << '\n'; };

  // [PAGE] ID, shared by click and type.
  auto target = [&](Dialog*& wnd, int& id) -> bool {
    std::string word;
    if (!(words >> word)) return false;
    int page = PageIndex(word);
    wnd = &dlg_->Window();
    if (page >= 0) {
      wnd = &dlg_->Page(page);
      if (!(words >> word)) return false;
    }
    try {
      id = std::stoi(word);
    } catch (...) {
      return false;
    }
    if (!wnd->Has(id)) {
      note("no control " + word);
      return false;
    }
    return true;
  };

  if (verb == "click") {
    Dialog* wnd;
    int id;
    if (!target(wnd, id)) return note("usage: click [PAGE] ID");
    if (!wnd->UserClick(id)) note("control is disabled or out of reach");
  } else if (verb == "type") {
    Dialog* wnd;
    int id;
    if (!target(wnd, id)) return note("usage: type [PAGE] ID TEXT");
    std::string text;
    std::getline(words, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    if (!wnd->UserType(id, text)) note("control is disabled or out of reach");
  } else if (verb == "select" || verb == "tab") {
    int id = res::IDC_TAB, index = -1;
    if (verb == "select" && !(words >> id)) return note("usage: select ID INDEX");
    if (!(words >> index)) return note("usage: " + verb + (verb == "tab" ? " INDEX" : " ID INDEX"));
    if (!dlg_->Window().Has(id)) return note("no control " + std::to_string(id));
    if (!dlg_->Window().UserSelect(id, index)) note("control is disabled or out of reach");
  } else if (verb == "file") {
    std::string path;
    std::getline(words, path);
    if (!path.empty() && path[0] == ' ') path.erase(0, 1);
    if (path == "cancel")
      shell_.AnswerFileChooser(std::nullopt);
    else
      shell_.AnswerFileChooser(path);
  } else if (verb == "prompt") {
    std::string answer;
    words >> answer;
    if (answer != "pass" && answer != "fail") return note("usage: prompt pass|fail");
    shell_.AnswerPrompt(answer == "pass");
  } else if (verb == "rework") {
    std::string answer;
    words >> answer;
    if (answer != "yes" && answer != "no") return note("usage: rework yes|no");
    shell_.AnswerRework(answer == "yes");
  } else if (verb == "plan") {
    std::string path;
    std::getline(words, path);
    if (!path.empty() && path[0] == ' ') path.erase(0, 1);
    if (path.empty()) return note("usage: plan PATH");
    if (!dlg_->CanRunTestPlan()) return note("no unit connected, or one is busy");
    dlg_->RunTestPlan(path);
  } else if (verb == "wait") {
    std::string what;
    words >> what;
    if (what != "idle") return note("usage: wait idle");
    Pump([this] { return !dlg_->TransferRunning(); });
  } else if (verb == "sleep") {
    int ms = 0;
    if (!(words >> ms) || ms < 0) return note("usage: sleep MS");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Pump([until] { return std::chrono::steady_clock::now() >= until; });
  } else if (verb == "dump") {
    Dump();
  } else if (verb == "about") {
    dlg_->OnSysCommand(res::IDM_ABOUTBOX);
  } else {
    note("unknown step");
  }
}

void ScriptRunner::Dump() {
  Json dump = {
      {"state", dlg_->State().Value()}, {"focus", dlg_->Window().Focus()}, {"controls", JsonControls(dlg_->Window())}};
  Json& pages = dump["pages"] = Json::object();
  for (int i = 0; i < 4; ++i) {
    const CModePage& page = dlg_->ModePage(i);
    pages[kPageNames[i]] = {{"visible", dlg_->Page(i).Visible()},
                            {"modeActive", page.m_bModeActive},
                            {"channel", page.m_strChannel},
                            {"protectState", page.m_strProtectState},
                            {"controls", JsonControls(dlg_->Page(i))}};
  }
  dump["log"] = dlg_->Window().Items(res::IDC_LOG);
  out_ << JsonText(dump) << '\n';
  out_.flush();
}

}  // namespace zv
