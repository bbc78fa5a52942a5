// The real window on real widgets, driven as an operator drives it (mouse
// clicks, key presses, the tab bar, the port combo box and the file
// chooser), against the real simulator over a pseudo-terminal. Every wait
// pumps the event loop until a condition holds or a deadline passes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "link/Link.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "res/Resource.h"
#include "support/QtClick.h"
#include "support/QtPump.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "ui/qt/QtMainWindow.h"

// The keyboard's path into the window, as the window system takes it.
#include <qpa/qwindowsysteminterface.h>

using namespace zv;
using namespace zv::res;
using namespace std::chrono_literals;
using zvtest::ExpectedScreen;
using zvtest::Json;
using zvtest::kHundredBytesHex;
using zvtest::SimProcess;
using zvtest::WriteBmp24;

using zvtest::Click;
using zvtest::PumpUntil;

namespace {

using Lines = std::vector<std::string>;

void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Types each character into whatever holds the window's focus at that
// moment, so a handler that moves the focus sends the rest elsewhere.
void TypeAtFocus(QWidget* window, const QString& text) {
  for (QChar c : text) {
    QWidget* target = window->focusWidget();
    ASSERT_NE(target, nullptr);
    Key(target, c.toUpper().unicode(), QString(c));
  }
}

// Answers the next file chooser with `path`, typed into its name field and
// confirmed with its open button. A chooser that refuses the answer is
// cancelled, so the click that opened it returns; the test then fails on
// its own checks. Stops looking after the deadline.
class FileChooserAnswer {
 public:
  explicit FileChooserAnswer(std::string path) : path_(std::move(path)) {
    deadline_ = std::chrono::steady_clock::now() + 10s;
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  bool answered() const { return answered_; }
  bool seen() const { return seen_; }

 private:
  void Poll() {
    if (std::chrono::steady_clock::now() > deadline_) return poll_.stop();
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll_.stop();
    seen_ = true;
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* open = box ? box->button(QDialogButtonBox::Open) : nullptr;
    if (name && open) {
      name->setText(QString::fromStdString(path_));
      open->click();
    }
    answered_ = !dialog->isVisible() && dialog->result() == QDialog::Accepted;
    if (dialog->isVisible()) dialog->reject();
  }

  std::string path_;
  QTimer poll_;
  std::chrono::steady_clock::time_point deadline_;
  bool answered_ = false, seen_ = false;
};

// Answers each PASS/FAIL box in turn with the button captioned as in
// `answers`, noting its question and how long the log was when it opened.
class PromptAnswers {
 public:
  PromptAnswers(std::vector<QString> answers, std::function<int()> logSize)
      : answers_(std::move(answers)), logSize_(std::move(logSize)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
  }
  std::vector<QString> questions;
  std::vector<int> logSizes;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || questions.size() >= answers_.size()) return;
    questions.push_back(box->text());
    logSizes.push_back(logSize_());
    const QString caption = answers_[questions.size() - 1];
    for (QAbstractButton* b : box->buttons())
      if (b->text() == caption) return b->click();
    box->reject();
  }
  std::vector<QString> answers_;
  std::function<int()> logSize_;
  QTimer poll_;
};

class WidgetsE2E : public ::testing::Test {
 protected:
  void Start(bool service, const std::vector<std::string>& simArgs = {}) {
    sim = std::make_unique<SimProcess>(simArgs);
    MainWindowOptions options;
    options.service = service;
    // The window's clock is the test's: keys come as fast as it says.
    options.now = [this] { return clock; };
    // The simulator's registry folder and no system ports.
    options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-e2e",
                                  .usbSerialDir = "/nonexistent/zv-qt-e2e",
                                  .registryDir = sim->portDir(),
                                  .devDir = "/dev",
                                  .byIdDir = ""};
    window = std::make_unique<QtMainWindow>(dlg, shell, options);
    window->show();
    window->activateWindow();
    PumpUntil([this] { return window->isActiveWindow(); }, 1s);  // the offscreen platform may not activate
  }

  void TearDown() override { window.reset(); }

  template <class W = QWidget>
  W* Widget(int id) const {
    auto* w = qobject_cast<W*>(window->Control(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  QListWidget* Log() const { return Widget<QListWidget>(IDC_LOG); }
  std::size_t LogSize() const { return static_cast<std::size_t>(Log()->count()); }
  Lines LogFrom(std::size_t first) const {
    Lines out;
    for (int i = static_cast<int>(first); i < Log()->count(); ++i) out.push_back(Log()->item(i)->text().toStdString());
    return out;
  }
  bool Logged(const char* line) const { return !Log()->findItems(QString::fromUtf8(line), Qt::MatchExactly).isEmpty(); }

  // Picks the simulator's port with the arrow keys and clicks 连接.
  void Connect() {
    auto* combo = Widget<QComboBox>(IDC_PORT);
    const int target = combo->findText(QString::fromStdString(sim->portPath()));
    ASSERT_GE(target, 0) << "the simulator is not in the port list";
    EXPECT_EQ(combo->count(), 2) << "only the placeholder and the simulator";
    auto* connect = Widget<QPushButton>(IDC_CONNECT);
    EXPECT_FALSE(connect->isEnabled()) << "no port picked yet";
    for (int step = 0; step < combo->count() && combo->currentIndex() != target; ++step)
      Key(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(combo->currentIndex(), target);
    ASSERT_TRUE(connect->isEnabled()) << "a pick from the list enables the connect button";

    const std::size_t before = LogSize();
    Click(connect);
    EXPECT_EQ(LogFrom(before), Lines{"串口打开成功"});
    EXPECT_EQ(connect->text(), QStringLiteral("断开"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_TRUE(sim->WaitState([](const Json& s) { return s.value("connected", false); }).at("connected").get<bool>());
  }

  void Disconnect() {
    auto* connect = Widget<QPushButton>(IDC_CONNECT);
    const std::size_t before = LogSize();
    Click(connect);
    EXPECT_EQ(LogFrom(before), Lines{"仪器已断开连接"});
    EXPECT_EQ(connect->text(), QStringLiteral("连接"));
    EXPECT_TRUE(Widget<QComboBox>(IDC_PORT)->isEnabled());
  }

  // Clicks a button that opens the file chooser and answers it.
  void ClickAndChoose(int id, const std::string& path) {
    FileChooserAnswer answer(path);
    Click(Widget(id));  // returns when the chooser is closed
    EXPECT_TRUE(answer.seen()) << "no file chooser opened";
    EXPECT_TRUE(answer.answered()) << "the chooser did not take " << path;
  }

  std::string WriteFile(const std::string& name, const std::string& content) const {
    const std::string path = sim->dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A key as a keyboard (or a barcode scanner, which is one) gives it: to
  // the window, which hands it to whichever control has the focus.
  void Press(int key, const QString& text) {
    QWindow* w = window->windowHandle();
    ASSERT_NE(w, nullptr);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyPress, key,
                                                                                        Qt::NoModifier, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyRelease, key,
                                                                                        Qt::NoModifier, text);
  }
  // Each character `gap` after the last, capitals with Shift (its key
  // goes down first), then Enter.
  void Scan(const QString& code, std::chrono::milliseconds gap = 8ms) {
    clock += 300ms;  // a pause since whatever came before
    for (QChar c : code) {
      if (c.isUpper()) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
            window->windowHandle(), QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
        clock += gap / 2;
      }
      Press(c.toUpper().unicode(), QString(c));
      clock += gap;
    }
    Press(Qt::Key_Return, QStringLiteral("\r"));
  }
  std::vector<std::string> SerialWrites() const {
    std::vector<std::string> out;
    for (const std::string& c : sim->State().value("commands", std::vector<std::string>{}))
      if (c.rfind("WRITEINFO ", 0) == 0) out.push_back(c);
    return out;
  }

  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
  std::unique_ptr<SimProcess> sim;
  QtShell shell;
  BmpFileLoader images;
  CProductionDlg dlg{shell, images};
  std::unique_ptr<QtMainWindow> window;
};

TEST_F(WidgetsE2E, ConnectUpgradeFirmwareAndDisconnect) {
  Start(false);
  Connect();

  const std::string hex = WriteFile("ZV40e2e.hex", kHundredBytesHex);
  std::size_t before = LogSize();
  ClickAndChoose(IDC_OPEN_FIRMWARE, hex);
  EXPECT_EQ(LogFrom(before), Lines{"ZV40e2e.hex"});
  EXPECT_EQ(Widget<QLineEdit>(IDC_FIRMWARE_PATH)->text(), QString::fromStdString(hex));

  auto* bar = Widget<QProgressBar>(IDC_PROGRESS);
  auto* download = Widget<QPushButton>(IDC_FIRMWARE_DOWNLOAD);
  ASSERT_TRUE(download->isEnabled());
  before = LogSize();
  Click(download);
  EXPECT_FALSE(download->isEnabled()) << "disabled while the transfer runs";
  EXPECT_FALSE(Widget(IDC_CONNECT)->isEnabled());
  ASSERT_TRUE(PumpUntil([&] { return Logged("程序下载成功"); }, 20s)) << Log()->count();
  EXPECT_EQ(LogFrom(before), (Lines{"开始解析文件...", "解析完成，开始下载...", "程序下载成功"}));
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(download->isEnabled());
  EXPECT_TRUE(Widget(IDC_CONNECT)->isEnabled());

  const Json s = sim->WaitState([](const Json& st) { return st.at("/download/ended"_json_pointer).get<bool>(); });
  EXPECT_EQ(s.at("/download/kind"_json_pointer).get<std::string>(), "firmware");
  EXPECT_EQ(s.at("/download/frames"_json_pointer).get<double>(), 2);
  EXPECT_TRUE(s.at("/download/ended"_json_pointer).get<bool>());
  EXPECT_FALSE(s.at("/download/setfunc"_json_pointer).get<bool>());
  std::string image;
  for (int i = 0; i < 100; ++i) image.push_back(static_cast<char>(i));
  image.resize(124, '\0');  // the last frame is filled with zeros
  EXPECT_EQ(SimProcess::ReadFile(sim->payloadPath()), image);

  Disconnect();
}

// A failed transfer leaves the bar in the failure colour; the next start
// takes it off, and a new file puts the bar back to 0.
TEST_F(WidgetsE2E, TheBarShowsAFailedTransferUntilTheNextStartOrFile) {
  Start(false, {"--fault", "error:3"});
  Connect();
  const std::string hex = WriteFile("ZV40bar.hex", kHundredBytesHex);
  ClickAndChoose(IDC_OPEN_FIRMWARE, hex);
  auto* bar = Widget<QProgressBar>(IDC_PROGRESS);
  auto* download = Widget<QPushButton>(IDC_FIRMWARE_DOWNLOAD);
  const QColor normal = bar->palette().color(QPalette::Highlight);
  const QColor failed(0xc6, 0x28, 0x28);
  ASSERT_NE(normal, failed);

  Click(download);
  ASSERT_TRUE(PumpUntil([&] { return download->isEnabled() && !dlg.TransferRunning(); }, 20s));
  EXPECT_FALSE(Logged("程序下载成功"));
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), failed);

  Click(download);
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), normal) << "a new start is no failure";
  ASSERT_TRUE(PumpUntil([&] { return Logged("程序下载成功"); }, 20s)) << Log()->count();
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), normal);

  ClickAndChoose(IDC_OPEN_FIRMWARE, hex);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->text(), QStringLiteral("0%"));
  Disconnect();
}

// One page of the tab control: its mode switch, one preset and what each
// logs, and what the instrument ends up with. The order walks through the
// modes so that every switch changes the instrument's mode, and every preset
// is one the instrument accepts only in the page's own mode.
struct PageCase {
  int tab;
  int modeSwitch;
  const char* mode;
  Lines switchLines;
  int preset;
  const char* presetLine;
  double voltage, current;  // on CH1 afterwards
};

const PageCase kPages[] = {
    {1, 1097, "SERIES", {"切换模式成功", "切换到串联模式成功"}, 1077, "设置参数60V,3A成功", 60, 3},
    {2, 1082, "PARALLEL", {"切换模式成功"}, 1077, "设置成功", 30, 6},
    {3, 1082, "TRACK", {"切换模式成功", "切换到正负模式成功"}, 1083, "设置成功", 30, 3},
    {0, 1030, "INDEPEND", {"切换模式成功", "切换到独立模式成功"}, 1076, "设置 电压18V，电流3A成功", 18, 3},
};

TEST_F(WidgetsE2E, EachPageSwitchesItsModeAndSetsAPreset) {
  Start(true);
  Connect();
  QTabBar* bar = window->TabBar();
  ASSERT_TRUE(bar->isEnabled());

  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.mode);
    const std::size_t before = LogSize();
    Click(bar, bar->tabRect(c.tab).center());
    ASSERT_EQ(bar->currentIndex(), c.tab);
    ASSERT_TRUE(window->PageWidget(c.tab)->isVisible());

    Click(window->PageControl(c.tab, c.modeSwitch));
    EXPECT_EQ(LogFrom(before), c.switchLines);
    const Json moded = sim->WaitState([&](const Json& s) { return s.at("mode").get<std::string>() == c.mode; });
    EXPECT_EQ(moded.at("mode").get<std::string>(), c.mode);

    const std::size_t afterSwitch = LogSize();
    Click(window->PageControl(c.tab, c.preset));
    EXPECT_EQ(LogFrom(afterSwitch), Lines{c.presetLine});
    const Json set = sim->WaitState(
        [&](const Json& s) { return s.at("/channels/CH1/voltage"_json_pointer).get<double>() == c.voltage; });
    EXPECT_EQ(set.at("/channels/CH1/voltage"_json_pointer).get<double>(), c.voltage);
    EXPECT_EQ(set.at("/channels/CH1/current"_json_pointer).get<double>(), c.current);
  }
  Disconnect();
}

TEST_F(WidgetsE2E, SerialNumberThenPictureDownload) {
  Start(true);
  Connect();

  // The model, then the number typed as an operator types it: the complete
  // middle field hands the focus on, the complete unit number hands it to
  // the write button, and the space bar presses that.
  Click(Widget(1008));
  EXPECT_TRUE(Widget<QAbstractButton>(1008)->isChecked());
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_CODE)->text(), QStringLiteral("0931"));
  Click(Widget(IDC_SERIAL_MIDDLE));
  ASSERT_EQ(window->focusWidget(), Widget(IDC_SERIAL_MIDDLE));
  TypeAtFocus(window.get(), QStringLiteral("1234"));
  EXPECT_EQ(window->focusWidget(), Widget(IDC_SERIAL_UNIT));
  TypeAtFocus(window.get(), QStringLiteral("567"));
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_MIDDLE)->text(), QStringLiteral("1234"));
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_UNIT)->text(), QStringLiteral("567"));
  ASSERT_EQ(window->focusWidget(), Widget(IDC_WRITE_SERIAL));
  ASSERT_TRUE(Widget(IDC_WRITE_SERIAL)->isEnabled());

  std::size_t before = LogSize();
  Key(window->focusWidget(), Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(LogFrom(before), Lines{"序列号焼写成功"});
  const Json id = sim->WaitState([](const Json& s) { return !s.at("serial").get<std::string>().empty(); });
  EXPECT_EQ(id.at("model").get<std::string>(), "ZV2002");
  EXPECT_EQ(id.at("serial").get<std::string>(), "09311234567");

  const std::string picture = sim->dir() + "/boot.bmp";
  WriteBmp24(picture, 400, 240);
  ClickAndChoose(IDC_OPEN_IMAGE, picture);
  EXPECT_EQ(Widget<QLineEdit>(IDC_IMAGE_PATH)->text(), QString::fromStdString(picture));

  auto* progress = Widget<QProgressBar>(IDC_PROGRESS);
  auto* download = Widget<QPushButton>(IDC_IMAGE_DOWNLOAD);
  before = LogSize();
  Click(download);
  EXPECT_TRUE(Widget(IDC_IMAGE_CANCEL)->isEnabled()) << "the transfer can be cancelled while it runs";
  ASSERT_TRUE(PumpUntil([&] { return Logged("默认出厂界面下载成功"); }, 60s)) << progress->value();
  EXPECT_EQ(LogFrom(before),
            (Lines{"正在解析文件，请稍后", "图片解析成功，开始准备下载。", "正在下载...", "默认出厂界面下载成功"}));
  EXPECT_EQ(progress->value(), 100);
  EXPECT_TRUE(download->isEnabled());
  EXPECT_FALSE(Widget(IDC_IMAGE_CANCEL)->isEnabled());

  const Json s = sim->WaitState([](const Json& st) { return st.at("/download/setfunc"_json_pointer).get<bool>(); });
  EXPECT_EQ(s.at("/download/kind"_json_pointer).get<std::string>(), "image");
  EXPECT_EQ(s.at("/download/frames"_json_pointer).get<double>(), 3097);
  EXPECT_TRUE(s.at("/download/ended"_json_pointer).get<bool>());
  EXPECT_TRUE(s.at("/download/setfunc"_json_pointer).get<bool>());
  EXPECT_EQ(SimProcess::ReadFile(sim->payloadPath()), ExpectedScreen());

  Disconnect();
}

// A barcode scanner types the middle field and the unit number, a few
// milliseconds a key, then Enter: the number scanned is the number written,
// however the last write left the focus, whatever the fields held, and also
// after a release and a new connect; one typed by a person still lands
// where the focus is.
TEST_F(WidgetsE2E, EveryScanWritesTheNumberScanned) {
  Start(true);
  Connect();
  Click(Widget(1008));
  Click(Widget(IDC_SERIAL_MIDDLE));
  Scan(QStringLiteral("1234001"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 1; }, 5s));

  // The next unit at once, without a click: the focus is wherever the
  // write left it.
  const std::size_t before = LogSize();
  Scan(QStringLiteral("1234002"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 2; }, 5s));
  EXPECT_EQ(LogFrom(before), Lines{"序列号焼写成功"});
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_UNIT)->text(), QStringLiteral("002"));

  // Into a filled field with the cursor in it: the scan replaces it.
  Click(Widget(IDC_SERIAL_UNIT));
  Scan(QStringLiteral("1234003"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 3; }, 5s));
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_MIDDLE)->text(), QStringLiteral("1234"));
  EXPECT_EQ(Widget<QLineEdit>(IDC_SERIAL_UNIT)->text(), QStringLiteral("003"));

  // A person's keys reach the console line; a scan there does not.
  auto* console = Widget<QLineEdit>(IDC_CONSOLE);
  Click(console);
  for (QChar c : QStringLiteral("ON")) {
    clock += 150ms;
    Press(c.unicode(), QString(c));
  }
  clock += 150ms;
  EXPECT_TRUE(PumpUntil([&] { return console->text() == QStringLiteral("ON"); }, 2s)) << console->text().toStdString();
  Scan(QStringLiteral("1234004"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 4; }, 5s));
  EXPECT_EQ(console->text(), QStringLiteral("ON"));

  // Released, a scan says why nothing is written; connected again, the
  // next scan is written.
  Disconnect();
  std::size_t mark = LogSize();
  Scan(QStringLiteral("1234005"));
  EXPECT_EQ(LogFrom(mark), Lines{"设备未连接，请先连接设备"});
  Click(Widget(IDC_CONNECT));
  ASSERT_EQ(Widget<QPushButton>(IDC_CONNECT)->text(), QStringLiteral("断开"));
  Scan(QStringLiteral("1234005"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 5; }, 5s));
  // Capitals, which the scanner types with Shift.
  Scan(QStringLiteral("AB12006"));
  ASSERT_TRUE(PumpUntil([&] { return SerialWrites().size() == 6; }, 5s));

  const std::vector<std::string> writes = SerialWrites();
  ASSERT_EQ(writes.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(writes[i].substr(0, 28), "WRITEINFO ZV2002 0931123400" + std::to_string(i + 1)) << i;
  EXPECT_EQ(writes[5].substr(0, 28), "WRITEINFO ZV2002 0931AB12006");
}

// A badge scanned into the operator's field, also while a model is chosen,
// is the operator's name for the runs to come, not a serial number; the next
// badge replaces it.
TEST_F(WidgetsE2E, ABadgeScanFillsTheOperatorField) {
  records::Record record(nullptr, nullptr, "station-1");
  dlg.SetRecord(&record);
  Start(true);
  Click(Widget(1008));
  QLineEdit* name = window->OperatorEdit();
  ASSERT_NE(name, nullptr);
  Click(name);
  const std::size_t before = LogSize();
  Scan(QStringLiteral("E1234567"));
  EXPECT_EQ(name->text(), QStringLiteral("E1234567"));
  EXPECT_EQ(record.Operator(), "E1234567");
  Scan(QStringLiteral("E7654321"));
  EXPECT_EQ(name->text(), QStringLiteral("E7654321"));
  EXPECT_EQ(record.Operator(), "E7654321");
  // Typed by hand over the selected name: the blanks around it are no part
  // of the name the runs keep.
  for (QChar c : QStringLiteral(" E1 ")) {
    clock += 150ms;
    Press(c == QChar(' ') ? int(Qt::Key_Space) : int(c.unicode()), QString(c));
  }
  EXPECT_EQ(name->text(), QStringLiteral(" E1 "));
  EXPECT_EQ(record.Operator(), "E1");
  EXPECT_EQ(LogFrom(before), Lines{}) << "no serial number was tried";
  window.reset();
  dlg.SetRecord(nullptr);
}

}  // namespace

// The service view runs the functional test from its 工具 menu on the
// connected unit: each step's line as the step ends (the prompt's question
// comes after the lines of the steps before it), the operator's PASS and
// FAIL as its verdict, the outputs off at the end.
TEST_F(WidgetsE2E, ToolsMenuRunsATestPlanWithAPrompt) {
  Start(true);
  QAction* run = window->RunPlanAction();
  ASSERT_NE(run, nullptr);
  QMenu* tools = window->MenuBar()->actions().at(0)->menu();
  ASSERT_NE(tools, nullptr);
  EXPECT_TRUE(tools->actions().contains(run));
  EXPECT_TRUE(run->isVisible());
  Connect();
  const std::string plan = WriteFile("eol.yaml", R"(name: ZV4001 end of line
steps:
  - mode: INDEPEND
  - set: {channel: CH1, voltage: 12.000, current: 1.000}
  - output: {channel: CH1, state: ON}
  - wait: 200 ms
  - measure:
      name: CH1 at 12 V
      channel: CH1
      limits: {V: [11.90, 12.10], I: [0.00, 1.05]}
  - prompt: CH1 lamp lit?
  - output: {channel: CH1, state: OFF}
)");
  for (const char* answer : {"通过", "不通过"}) {
    SCOPED_TRACE(answer);
    const std::size_t before = LogSize();
    PromptAnswers prompts({QString::fromUtf8(answer)}, [this] { return static_cast<int>(LogSize()); });
    {
      FileChooserAnswer choose(plan);
      run->trigger();  // returns when the chooser is closed
      EXPECT_TRUE(choose.answered());
    }
    EXPECT_FALSE(Widget(IDC_CONNECT)->isEnabled()) << "busy while the plan runs";
    ASSERT_TRUE(PumpUntil([&] { return Widget(IDC_CONNECT)->isEnabled(); }, 20s));
    const Lines log = LogFrom(before);
    ASSERT_EQ(prompts.questions, std::vector<QString>{QStringLiteral("CH1 lamp lit?")});
    // The steps before the prompt, and their measurements, were in the log
    // when it asked.
    const Lines asked(log.begin(), log.begin() + (prompts.logSizes[0] - static_cast<int>(before)));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "开始功能测试：ZV4001 end of line");
    EXPECT_EQ(asked.back(), "步骤5/7 CH1 at 12 V：通过") << ::testing::PrintToString(log);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "CH1 电压 12.000 V，限 11.90–12.10：通过"), asked.end());
    const bool pass = std::string(answer) == "通过";
    ASSERT_GT(log.size(), asked.size());
    EXPECT_EQ(log[asked.size()], pass ? "步骤6/7 CH1 lamp lit?：通过" : "步骤6/7 CH1 lamp lit?：未通过");
    EXPECT_EQ(log.back(), pass ? "功能测试通过" : "功能测试未通过：CH1 lamp lit?");
    EXPECT_EQ(sim->State().at("/channels/CH1/output"_json_pointer).get<std::string>(), "OFF");
  }
  Disconnect();
}

// Outside the service view the entry is not there.
TEST_F(WidgetsE2E, TheRunPlanEntryIsTheServiceViewsOnly) {
  Start(false);
  EXPECT_FALSE(window->RunPlanAction()->isVisible());
}
