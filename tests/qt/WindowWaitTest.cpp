// The real window while the instrument keeps it waiting or goes away: the
// question before closing mid-transfer, painting during a silent handshake,
// input made during a wait, a signal over an open box, the progress figures,
// and an adapter pulled while the line is idle.
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "res/Resource.h"
#include "support/QtPump.h"
#include "support/RecordsFixture.h"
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
  // For a test whose held reply comes when the test (or the window's
  // cancel) releases it, never by the time-out: a loaded machine can stall
  // the test for seconds, and a reply timed out meanwhile ends the transfer
  // or the handshake the test is still looking at.
  static constexpr std::chrono::milliseconds kUntilReleased = std::chrono::minutes(2);

  // `reply`: the reply time-out, short so that a silent instrument costs
  // little wall time; kUntilReleased where nothing may time out.
  void Start(std::chrono::milliseconds reply) {
    LinkSetup setup{ScriptedPeer::Factory(peer)};
    setup.timeouts.reply = reply;
    setup.timeouts.opening = reply;
    dlg = std::make_unique<CProductionDlg>(shell, images, setup);
    MainWindowOptions options;
    options.now = [this] { return now; };
    options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                  .usbSerialDir = "/nonexistent/zv-qt-test",
                                  .registryDir = "/nonexistent/zv-qt-test",
                                  .devDir = "/dev",
                                  .byIdDir = ""};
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
    ASSERT_EQ(dlg->State().Value(), STATE_IDLE);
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
  // frame until Release() (or the reply time-out: see kUntilReleased).
  void StartHeldUpgrade() {
    // A name of this process's own: the tests of this binary run side by
    // side, and one rewriting the file another reads fails the other.
    const std::string hex = ::testing::TempDir() + "zv-window-wait-" + std::to_string(::getpid()) + ".hex";
    std::ofstream(hex) << zvtest::kHundredBytesHex;
    dlg->SetFirmwarePath(hex);
    ScriptedPeer* p = peer.get();
    peer->SetRule([p](const Bytes& f) {
      if (f.size() == 64 && f[0] == ':' && f[63] == 0x0A && zvtest::S(f).rfind(":END", 0) != 0) {
        p->Hold();
        p->SetRule(ScriptedPeer::DefaultRule);
      }
      return ScriptedPeer::DefaultRule(f);
    });
    Button(IDC_FIRMWARE_DOWNLOAD)->click();
    // Read at the click: the transfer runs from what was read.
    std::remove(hex.c_str());
    ASSERT_TRUE(dlg->TransferRunning());
    // ":CONNECT", ":UPDATE", then the data frame: the reply is held from here on.
    ASSERT_TRUE(peer->WaitFrames(3));
  }

  std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
  std::chrono::steady_clock::time_point now{};
  QtShell shell;
  BmpFileLoader images;
  std::unique_ptr<CProductionDlg> dlg;
  std::unique_ptr<QtMainWindow> window;
};

// Answers the next question box: records its text and which button is the
// default, then presses the button with `answer` as its caption.
struct BoxAnswer {
  explicit BoxAnswer(QString answer, std::function<void()> before = {}) {
    // Tied to this answer: when no box opened while it lived, the timer
    // goes with it instead of firing into a later box (or freed memory).
    QTimer::singleShot(0, &context, [this, answer, before] {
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
  QObject context;
  bool seen = false;
  QString text, defaultButton;
};

TEST_F(WindowWait, ClosingDuringATransferAsksFirstByEveryRoute) {
  Start(kUntilReleased);
  Connect();
  StartHeldUpgrade();

  const std::vector<std::pair<const char*, std::function<void()>>> routes{
      {"取消", [&] { Button(IDCANCEL)->click(); }},
      {"escape",
       [&] {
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
  // waits for the cancel), then the window closes. The cancel may end the
  // wait first: the release then goes with the window, not into the next test.
  BoxAnswer yes(QStringLiteral("确定"), [&] { QTimer::singleShot(50, window.get(), [&] { peer->Release(); }); });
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
    busyCursor =
        busyCursor || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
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
  EXPECT_EQ(dlg->State().Value(), STATE_DISCONNECTED);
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
    EXPECT_EQ(dlg->State().Value(), STATE_DISCONNECTED);
    EXPECT_EQ(Button(IDC_CONNECT)->text(), QStringLiteral("连接"));
    EXPECT_TRUE(Button(IDC_CONNECT)->isEnabled());
    EXPECT_FALSE(Button(IDC_FIRMWARE_DOWNLOAD)->isEnabled());
    EXPECT_FALSE(peer->Open());
  }
}

// Input events as the window system queues them: delivered by the event
// loop that runs next, not at once.
void QueueClick(QWidget* w) {
  QWidget* top = w->window();
  const QPointF local = w->mapTo(top, w->rect().center());
  const QPointF global = top->mapToGlobal(local);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      top->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      top->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Every box that opens is noted and cancelled, so a test never hangs on one.
struct BoxWatch {
  BoxWatch() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        opened << box->metaObject()->className();
        if (auto* d = qobject_cast<QDialog*>(box)) d->reject();
      }
    });
    timer.start(5);
  }
  QTimer timer;
  QStringList opened;
};

TEST_F(WindowWait, ClicksMadeDuringAWaitAreDroppedNotRunAfterIt) {
  // A silent instrument; the reply comes only once the clicks went by, or
  // at the (long) time-out if they never reach the window during the wait.
  Start(5s);
  peer->Hold();
  dlg->Window().UserType(IDC_PORT, "ttyTEST0");
  // Sees the input ahead of the window (the filter installed last runs
  // first); the second click's release lets the instrument answer.
  struct Releaser : QObject {
    int releases = 0;
    bool duringWait = false;
    std::function<void()> onSecond;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonRelease && ++releases == 2) onSecond();
      return false;
    }
  } releaser;
  releaser.onSecond = [&] {
    releaser.duringWait = shell.Blocking();
    peer->Release();
  };
  QTimer::singleShot(0, [&] {
    qApp->installEventFilter(&releaser);
    QueueClick(window->Control(IDC_OPEN_FIRMWARE));
    QueueClick(window->Control(IDCANCEL));
  });
  BoxWatch boxes;
  Button(IDC_CONNECT)->click();  // returns when the handshake is over
  qApp->removeEventFilter(&releaser);
  QApplication::processEvents();
  QApplication::processEvents();

  EXPECT_TRUE(releaser.duringWait) << "the clicks did not arrive during the wait";
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  EXPECT_TRUE(boxes.opened.isEmpty()) << boxes.opened.join(',').toStdString();
  EXPECT_TRUE(window->isVisible()) << "取消 ran after the wait";
}

// A signal does not wait out a silent instrument: the handshake's wait is
// cut short (here it would last a minute) and the window closes.
TEST_F(WindowWait, ASignalDuringAWaitCutsItShortAndCloses) {
  Start(60s);
  peer->Hold();
  SignalWatcher watcher;
  window->CloseOnSignalsOf(watcher);
  dlg->Window().UserType(IDC_PORT, "ttyTEST0");
  QTimer::singleShot(0, [&] { Button(IDC_CONNECT)->click(); });
  bool sent = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (sent || !shell.Blocking()) return;
    sent = true;
    kill(getpid(), SIGTERM);
  });
  poll.start(5);
  const auto start = std::chrono::steady_clock::now();
  window->exec();
  const auto took = std::chrono::steady_clock::now() - start;
  poll.stop();
  EXPECT_TRUE(sent);
  EXPECT_LT(took, 10s) << "the signal waited for the handshake's time-out";
  EXPECT_EQ(window->Signalled(), SIGTERM);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Log(), Lines{}) << "a wait cut short by a close is no silent instrument";
}

TEST_F(WindowWait, ASignalClosesWhateverBoxIsOpenThenTheWindow) {
  const struct {
    const char* box;
    bool transfer;
    std::function<void()> open;
  } cases[] = {
      {"the file chooser", false, [this] { Button(IDC_OPEN_FIRMWARE)->click(); }},
      {"the close question", true, [this] { Button(IDCANCEL)->click(); }},
      {"the context menu", false, [this] { window->ContextMenu()->exec(window->geometry().center()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Start(kUntilReleased);
    Connect();
    if (c.transfer) StartHeldUpgrade();
    SignalWatcher watcher;
    window->CloseOnSignalsOf(watcher);
    bool opened = false;
    QTimer::singleShot(0, [&] { c.open(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* box =
          QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
      if (opened || !box || box == window.get()) return;
      opened = true;
      kill(getpid(), SIGTERM);
    });
    // The held reply comes once the window waits for its cancel.
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
      if (shell.Blocking()) peer->Release();
    });
    stop.start(5);
    poll.start(5);
    // A fault keeps the box open; this ends the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      ADD_FAILURE() << "still open 10 s after the signal";
      while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close()) break;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    guard.start(10000);
    window->exec();
    poll.stop();
    guard.stop();
    EXPECT_TRUE(opened);
    EXPECT_EQ(window->Signalled(), SIGTERM);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(dlg->TransferRunning());
    EXPECT_EQ(StopSent(), c.transfer);
    peer->Release();
    window.reset();
    dlg.reset();
    peer = std::make_shared<ScriptedPeer>();
  }
}

TEST_F(WindowWait, TheQuestionGoesWhenTheTransferEndsAndTheWindowStays) {
  Start(kUntilReleased);
  Connect();
  StartHeldUpgrade();
  QString asked;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    asked = box->text();
    peer->Release();  // the transfer runs to its end under the open question
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the question outlived the transfer";
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
  });
  guard.start(10000);
  Button(IDCANCEL)->click();  // returns when the question has gone
  guard.stop();
  EXPECT_EQ(asked, QStringLiteral("正在下载，退出将中止下载。确定退出吗？"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(dlg->TransferRunning());
  EXPECT_FALSE(StopSent());
  EXPECT_EQ(Log().back(), "程序下载成功");
}

TEST_F(WindowWait, ProgressBarShowsThePercentageAndTheTimeLeft) {
  Start(kUntilReleased);
  Connect();
  auto* bar = static_cast<QProgressBar*>(window->Control(IDC_PROGRESS));
  EXPECT_EQ(bar->text(), QStringLiteral("0%"));
  StartHeldUpgrade();
  // What the worker posts, at known times: 20 % → 60 % in 10 s leaves 10 s.
  dlg->OnMessage(WM_DOWNLOAD_PROGRESS, 20);
  EXPECT_EQ(bar->text(), QStringLiteral("20%"));
  now += 10s;
  dlg->OnMessage(WM_DOWNLOAD_PROGRESS, 60);
  EXPECT_EQ(bar->text(), QStringLiteral("60%    剩余 0:10"));
  now += 65s;
  dlg->OnMessage(WM_DOWNLOAD_PROGRESS, 70);
  EXPECT_EQ(bar->text(), QStringLiteral("70%    剩余 0:45"));
  EXPECT_TRUE(bar->isTextVisible());
  // Once it has ended, the figure stays and the time left goes.
  peer->Release();
  ASSERT_TRUE(PumpUntil([&] { return Logged("程序下载成功"); }, 10s));
  EXPECT_EQ(bar->text(), QString::number(bar->value()) + QStringLiteral("%"));
}

TEST_F(WindowWait, AConnectThatWaitsShowsItAndItsButtonsDisabled) {
  Start(kUntilReleased);
  peer->Hold();
  dlg->Window().UserType(IDC_PORT, "ttyTEST0");
  bool connectEnabled = true, refreshEnabled = true;
  QString status;
  QTimer::singleShot(0, [&] {
    connectEnabled = Button(IDC_CONNECT)->isEnabled();
    refreshEnabled = Button(IDC_REFRESH)->isEnabled();
    status = window->StatusLabel()->text();
    peer->Release();
  });
  Button(IDC_CONNECT)->click();
  EXPECT_FALSE(connectEnabled);
  EXPECT_FALSE(refreshEnabled);
  EXPECT_EQ(status, QStringLiteral("正在连接 /dev/ttyTEST0，等待仪器应答…"));
  EXPECT_EQ(Log(), Lines{"串口打开成功"}) << "the wait is not a log line";
  // Connected: "断开" back, "刷新" as the program left it.
  EXPECT_TRUE(Button(IDC_CONNECT)->isEnabled());
  EXPECT_FALSE(Button(IDC_REFRESH)->isEnabled());
  EXPECT_TRUE(window->StatusLabel()->text().isEmpty());
}

TEST_F(WindowWait, ATypedPortPathConfirmedWithEnterConnects) {
  Start(3s);
  dlg->Window().Enable(IDC_CONNECT, false);
  auto* combo = static_cast<QComboBox*>(window->Control(IDC_PORT));
  QLineEdit* edit = combo->lineEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  for (QChar ch : QStringLiteral("/tmp/zv-ports/bench1")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(edit, &press);
  }
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  ASSERT_TRUE(Button(IDC_CONNECT)->isEnabled());
  Button(IDC_CONNECT)->click();
  EXPECT_EQ(peer->OpenedPath(), "/tmp/zv-ports/bench1");
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
  EXPECT_EQ(combo->findText(QStringLiteral("/tmp/zv-ports/bench1")), -1) << "typed text became an item";
}

TEST_F(WindowWait, AConfirmedCloseWritesHowTheTransferEndedToTheDailyLog) {
  zvtest::ScratchDir dir;
  records::Record record(nullptr, std::make_unique<records::LogFile>(dir / "logs"), "station-1");
  Start(kUntilReleased);
  dlg->SetRecord(&record);
  Connect();
  StartHeldUpgrade();
  // The held reply comes once the window waits for its cancel.
  QTimer stop;
  QObject::connect(&stop, &QTimer::timeout, [&] {
    if (shell.Blocking()) peer->Release();
  });
  stop.start(5);
  BoxAnswer yes(QStringLiteral("确定"));
  Button(IDCANCEL)->click();
  stop.stop();
  ASSERT_TRUE(yes.seen);
  EXPECT_FALSE(window->isVisible());
  window.reset();
  dlg.reset();

  std::ifstream in(records::LogFile(dir / "logs").PathFor(records::NowUtcMs()));
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const auto started = text.find(" 解析完成，开始下载...\n");
  const auto ended = text.find(" 程序下载终止\n");
  ASSERT_NE(started, std::string::npos) << text;
  ASSERT_NE(ended, std::string::npos) << text;
  EXPECT_LT(started, ended);
}

}  // namespace
