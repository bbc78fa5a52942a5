// The main window on the headless front end with a scripted instrument:
// the base of the window's logic tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "res/Resource.h"
#include "support/ScriptedPeer.h"

namespace zvtest {

// Front end for tests: posted messages wait in a queue until Pump().
class TestShell : public zv::Shell {
 public:
  void Post(unsigned msg, std::intptr_t wparam) override {
    std::lock_guard l(mu_);
    posted_.push_back({msg, wparam});
  }
  void Notice(const std::string&) override {}
  std::optional<std::string> ChooseFile(const zv::FileDialogSpec& spec) override {
    lastSpec = spec;
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  void RunAboutBox() override { ++aboutBoxes; }
  // The rework question: noted, and answered `reworkAnswer` (no, the
  // headless answer, when unset).
  bool ConfirmRework(const std::string& question) override {
    reworkAsked.push_back(question);
    return reworkAnswer.value_or(Shell::ConfirmRework(question));
  }
  std::vector<std::string> reworkAsked;
  std::optional<bool> reworkAnswer;
  void EndDialog(int) override { ended = true; }

  std::vector<std::pair<unsigned, std::intptr_t>> TakePosted() {
    std::lock_guard l(mu_);
    std::vector<std::pair<unsigned, std::intptr_t>> out(posted_.begin(), posted_.end());
    posted_.clear();
    return out;
  }

  std::deque<std::optional<std::string>> answers;
  zv::FileDialogSpec lastSpec;
  int aboutBoxes = 0;
  bool ended = false;

 private:
  std::mutex mu_;
  std::deque<std::pair<unsigned, std::intptr_t>> posted_;
};

// Images by path, for the boot-screen tests.
class FakeImageLoader : public zv::ImageLoader {
 public:
  zv::LoadResult LoadBmp(const std::string& path, int w, int h, zv::RgbImage& out) override {
    auto it = images.find(path);
    if (it == images.end()) return zv::LoadResult::NotLoadable;
    if (it->second.width != w || it->second.height != h) return zv::LoadResult::WrongSize;
    out = it->second;
    return zv::LoadResult::Ok;
  }
  std::map<std::string, zv::RgbImage> images;
};

class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = std::make_shared<ScriptedPeer>();
    dlg = std::make_unique<CProductionDlg>(shell, images, zv::LinkSetup{ScriptedPeer::Factory(peer)});
    // No port list on the test machine's behalf: the system has none to read.
    dlg->SetPortLister([] { return std::nullopt; });
    dlg->OnInitDialog();
  }
  void TearDown() override {
    if (dlg && dlg->TransferRunning()) {
      peer->Release();
      PumpUntilIdle();
    }
    dlg.reset();
  }

  zv::Dialog& W() { return dlg->Window(); }
  std::vector<std::string> Log() const { return dlg->Window().Items(zv::res::IDC_LOG); }
  std::string LastLog() const {
    auto l = Log();
    return l.empty() ? std::string() : l.back();
  }

  // Types a port name and connects; the peer answers the handshake.
  void Connect() {
    W().UserType(zv::res::IDC_PORT, "ttyTEST0");
    ASSERT_TRUE(W().UserClick(zv::res::IDC_CONNECT));
    ASSERT_EQ(dlg->State().Value(), STATE_IDLE) << "handshake failed";
    peer->ClearFrames();
    W().ResetContent(zv::res::IDC_LOG);
  }

  // The worker then waits for its first reply until Release().
  void HoldAtFirstDataFrame() {
    ScriptedPeer* p = peer.get();
    peer->SetRule([p](const Bytes& f) {
      if (f.size() == 64 && f[0] == ':' && f[63] == 0x0A && S(f).rfind(":END", 0) != 0) {
        p->Hold();
        p->SetRule(ScriptedPeer::DefaultRule);
      }
      return ScriptedPeer::DefaultRule(f);
    });
  }

  // Delivers posted messages, in order, as the UI thread would.
  int Pump() {
    int n = 0;
    for (auto& [msg, wp] : shell.TakePosted()) {
      dlg->OnMessage(msg, wp);
      ++n;
    }
    return n;
  }
  // Until no transfer runs (bounded).
  void PumpUntilIdle(int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (dlg->TransferRunning() && std::chrono::steady_clock::now() < until) {
      if (!Pump()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Pump();
    ASSERT_FALSE(dlg->TransferRunning()) << "transfer did not end";
  }

  TestShell shell;
  FakeImageLoader images;
  std::shared_ptr<ScriptedPeer> peer;
  std::unique_ptr<CProductionDlg> dlg;
};

}  // namespace zvtest
