#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

class MainWindowTest : public DialogFixture {};

TEST_F(MainWindowTest, StartsDisconnected) {
  EXPECT_EQ(dlg->State().Value(), STATE_DISCONNECTED);
  EXPECT_EQ(W().Text(IDC_CONNECT), "连接");
  EXPECT_TRUE(W().Enabled(IDC_CONNECT)) << "no port list read: the connect button keeps its state";
  for (int id : {IDC_WRITE_SERIAL, IDC_IMAGE_DOWNLOAD, IDC_TAB, IDC_FIRMWARE_DOWNLOAD})
    EXPECT_FALSE(W().Enabled(id)) << id;
  EXPECT_EQ(W().CurSel(IDC_TAB), 0);
  EXPECT_TRUE(dlg->Page(0).Visible());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(dlg->Page(i).Visible());
  EXPECT_EQ(W().Items(IDC_PORT), std::vector<std::string>{"请选择串口"});
}

// A window that goes while its test plan waits on a prompt nobody answers
// (its front end gone first, the question never shown) lets the plan go:
// the worker ends and the window with it, instead of waiting for ever.
TEST_F(MainWindowTest, AWindowGoingWhileAPromptWaitsEndsThePlansWorker) {
  const std::filesystem::path plan =
      std::filesystem::temp_directory_path() / ("zv-unit-prompt-" + std::to_string(::getpid()) + ".yaml");
  std::ofstream(plan) << "name: lamp check\nsteps:\n  - mode: INDEPEND\n  - prompt: CH1 lamp lit?\n";
  Connect();
  ASSERT_TRUE(dlg->CanRunTestPlan());
  dlg->RunTestPlan(plan.string());
  std::filesystem::remove(plan);
  ASSERT_TRUE(dlg->TestRunning());
  // The question is posted, and never delivered.
  bool asked = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !asked && std::chrono::steady_clock::now() < until;) {
    for (const auto& [msg, wparam] : shell.TakePosted()) asked = asked || msg == WM_TEST_PROMPT;
    if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(asked);
  // Destroyed on a thread of its own, so a worker that never ends fails the
  // test instead of hanging it (the window is then left to the process).
  std::promise<void> gone;
  std::future<void> done = gone.get_future();
  std::thread([window = dlg.release(), gone = std::move(gone)]() mutable {
    delete window;
    gone.set_value();
  }).detach();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace zvtest
