// The real window while the instrument keeps it waiting or goes away: the
// question before closing mid-transfer, painting during a silent handshake,
// and an adapter pulled while the line is idle.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "platform/qt/QtImageLoader.h"
#include "res/Resource.h"
#include "support/QtPump.h"
#include "support/ScriptedPeer.h"
#include "support/TestFiles.h"
#include "ui/qt/QtMainWindow.h"

using namespace zv;
using namespace zv::res;
using namespace std::chrono_literals;
using zvtest::Bytes;
using zvtest::ScriptedPeer;

using zvtest::PumpUntil;

namespace {

using Lines = std::vector<std::string>;

class WindowWait : public ::testing::Test {
 protected:
  // `reply`: the reply time-out, short so that a silent instrument costs
  // little wall time.
  void Start(std::chrono::milliseconds reply) {
    LinkSetup setup{ScriptedPeer::Factory(peer)};
    setup.timeouts.reply = reply;
    setup.timeouts.opening = reply;
    dlg = std::make_unique<CProductionDlg>(shell, images, setup);
    MainWindowOptions options;
    options.portRoots = PortRoots{"/nonexistent/zv-qt-test", "/nonexistent/zv-qt-test", "/dev", ""};
    window = std::make_unique<QtMainWindow>(*dlg, shell, options);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    peer->Release();
    window.reset();
    dlg.reset();
  }
  void Connect() {
    dlg->Window().UserType(IDC_PORT, "ttyTEST0");
    Button(IDC_CONNECT)->click();
    ASSERT_EQ(dlg->m_nState, STATE_IDLE);
    dlg->Window().ResetContent(IDC_LOG);
  }
  QPushButton* Button(int id) const { return static_cast<QPushButton*>(window->Control(id)); }
  Lines Log() const { return dlg->Window().Items(IDC_LOG); }
  bool Logged(const std::string& line) const {
    for (const std::string& l : Log())
      if (l == line) return true;
    return false;
  }
  bool StopSent() const {
    for (const std::string& t : peer->Texts())
      if (t.rfind(":STOP", 0) == 0) return true;
    return false;
  }

  // A firmware upgrade whose worker waits for the reply to its first data
  // frame until Release().
  void StartHeldUpgrade() {
    const std::string hex = ::testing::TempDir() + "zv-window-wait.hex";
    std::ofstream(hex) << zvtest::kHundredBytesHex;
    dlg->m_strFirmwarePath = hex;
    ScriptedPeer* p = peer.get();
    peer->SetRule([p](const Bytes& f) {
      if (f.size() == 64 && f[0] == ':' && f[63] == 0x0A && zvtest::S(f).rfind(":END", 0) != 0) {
        p->Hold();
        p->SetRule(ScriptedPeer::DefaultRule);
      }
      return ScriptedPeer::DefaultRule(f);
    });
    Button(IDC_FIRMWARE_DOWNLOAD)->click();
    ASSERT_TRUE(dlg->TransferRunning());
    ASSERT_TRUE(peer->WaitFrames(2));
  }

  std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
  QtShell shell;
  QtImageLoader images;
  std::unique_ptr<CProductionDlg> dlg;
  std::unique_ptr<QtMainWindow> window;
};

// Answers the next question box: records its text and which button is the
// default, then presses the button with `answer` as its caption.
struct BoxAnswer {
  explicit BoxAnswer(QString answer, std::function<void()> before = {}) {
    QTimer::singleShot(0, [this, answer, before] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      text = box->text();
      if (box->defaultButton()) defaultButton = box->defaultButton()->text();
      if (before) before();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == answer) b->click();
    });
  }
  bool seen = false;
  QString text, defaultButton;
};

TEST_F(WindowWait, ClosingDuringATransferAsksFirstByEveryRoute) {
  Start(3s);
  Connect();
  StartHeldUpgrade();

  const std::vector<std::pair<const char*, std::function<void()>>> routes{
      {"取消", [&] { Button(IDCANCEL)->click(); }},
      {"escape", [&] {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(window.get(), &esc);
       }},
      {"close box", [&] { window->close(); }},
  };
  for (const auto& [route, close] : routes) {
    SCOPED_TRACE(route);
    BoxAnswer no(QStringLiteral("取消"));
    close();
    EXPECT_TRUE(no.seen);
    EXPECT_EQ(no.text, QStringLiteral("正在下载，退出将中止下载。确定退出吗？"));
    EXPECT_EQ(no.defaultButton, QStringLiteral("取消"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dlg->TransferRunning());
    EXPECT_FALSE(StopSent());
  }

  // Yes: ":STOP", the worker joined (its held reply comes while the window
  // waits for the cancel), then the window closes.
  BoxAnswer yes(QStringLiteral("确定"), [&] { QTimer::singleShot(50, [&] { peer->Release(); }); });
  Button(IDCANCEL)->click();
  EXPECT_TRUE(yes.seen);
  EXPECT_TRUE(StopSent());
  EXPECT_FALSE(dlg->TransferRunning());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowWait, IdleWindowClosesWithoutAQuestion) {
  Start(3s);
  Connect();
  BoxAnswer none(QStringLiteral("取消"));
  Button(IDCANCEL)->click();
  EXPECT_FALSE(none.seen);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowWait, SilentHandshakeKeepsTheWindowPainting) {
  // The instrument stays silent for the whole (here shortened) reply time-out.
  Start(600ms);
  peer->Hold();
  QWidget* log = window->Control(IDC_LOG);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  log->installEventFilter(&counter);
  int ticks = 0;
  bool busyCursor = false;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    busyCursor = busyCursor || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
    log->update();
  });
  tick.start(50);
  QApplication::processEvents();
  counter.paints = 0;

  dlg->Window().UserType(IDC_PORT, "ttyTEST0");
  const auto start = std::chrono::steady_clock::now();
  Button(IDC_CONNECT)->click();  // returns when the handshake has timed out
  const auto took = std::chrono::steady_clock::now() - start;
  tick.stop();

  EXPECT_GE(took, 600ms);
  EXPECT_GE(ticks, 3) << "timers starved while waiting";
  EXPECT_GE(counter.paints, 2) << "no repaint while waiting";
  EXPECT_TRUE(busyCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Log(), Lines{"仪器无应答，请检查连接"});
  EXPECT_EQ(dlg->m_nState, STATE_DISCONNECTED);
}

TEST_F(WindowWait, IdleUnplugIsNoticedAndLooksTheSameEachTime) {
  Start(3s);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Connect();
    peer->Unplug();
    // The probe runs every quarter second; a second is the promise.
    ASSERT_TRUE(PumpUntil([&] { return Logged("串口连接已断开"); }, 2s));
    EXPECT_EQ(Log(), Lines{"串口连接已断开"});
    EXPECT_EQ(dlg->m_nState, STATE_DISCONNECTED);
    EXPECT_EQ(Button(IDC_CONNECT)->text(), QStringLiteral("连接"));
    EXPECT_TRUE(Button(IDC_CONNECT)->isEnabled());
    EXPECT_FALSE(Button(IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    EXPECT_FALSE(peer->Open());
  }
}

}  // namespace
