// The station window on real widgets against real simulators: four slots
// at once with one instrument failing mid-transfer, the retry of that slot
// alone, consecutive serial numbers, and the auto-start when a simulator
// registers on a slot that waits for it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "records/RecordStore.h"
#include "support/QtClick.h"
#include "support/QtPump.h"
#include "support/RecordsViewFixture.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/StationWindow.h"

// The window system's own close request (Alt+F4, the close box).
#include <qpa/qwindowsysteminterface.h>

using namespace zv;
using namespace std::chrono_literals;
using zvtest::Json;
using zvtest::SimProcess;

using zvtest::PumpUntil;

namespace {

// A left click in the middle of `w`, which must be enabled.
void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isEnabled()) << w->metaObject()->className();
  zvtest::Click(w);
}

// 1240 bytes in 16-byte records: 20 data frames, so a fault can hit the
// middle of the transfer.
std::vector<std::uint8_t> WriteFirmware(const std::string& path) {
  std::vector<std::uint8_t> image(1240);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::ofstream f(path);
  for (std::size_t off = 0; off < image.size(); off += 16) {
    const std::size_t n = std::min<std::size_t>(16, image.size() - off);
    unsigned sum = static_cast<unsigned>(n + (off >> 8) + (off & 0xFF));
    char buf[24];
    std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(n), static_cast<unsigned>(off));
    f << buf;
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", image[off + i]);
      f << buf;
      sum += image[off + i];
    }
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    f << buf;
  }
  f << ":00000001FF\n";
  return image;
}

class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zv-station-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    std::filesystem::create_directories(Registry());
    image = WriteFirmware(dir + "/fw.hex");
  }
  void TearDown() override {
    window.reset();
    sims.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string Registry() const { return dir + "/ports"; }
  std::string PortOf(const std::string& name) const { return Registry() + "/" + name; }

  SimProcess& Sim(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--port-dir", Registry(), "--name", name};
    args.insert(args.end(), extra.begin(), extra.end());
    sims.push_back(std::make_unique<SimProcess>(args));
    return *sims.back();
  }

  void Open() {
    StationWindowOptions o;
    // Only the simulators of this test: no system ports.
    o.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-station",
                            .usbSerialDir = "/nonexistent/zv-station",
                            .registryDir = Registry(),
                            .devDir = "/dev",
                            .byIdDir = ""};
    o.storePath = dir + "/station.conf";
    o.scanIntervalMs = 50;
    o.confirm = confirm;
    o.askPassFail = askPassFail;
    window = std::make_unique<StationWindow>(o);
    window->show();
    QApplication::processEvents();
  }

  void AddSlot(const std::string& path) {
    window->PortCombo()->setCurrentText(QString::fromStdString(path));
    Click(window->AddButton());
  }

  const StationWindow::Row& RowOf(const std::string& path) const {
    for (const StationWindow::Row& r : window->Rows())
      if (window->Model().Find(r.slot)->path == path) return r;
    throw std::runtime_error("no row for " + path);
  }
  std::string StateOf(const std::string& path) const { return RowOf(path).state->text().toStdString(); }
  std::string LineOf(const std::string& path) const { return RowOf(path).line->text().toStdString(); }
  // As the rows show it: a running slot's cancel button is enabled.
  bool AnyRunning() const {
    for (const StationWindow::Row& r : window->Rows())
      if (r.cancel->isEnabled()) return true;
    return false;
  }

  std::string dir;
  std::vector<std::uint8_t> image;
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::function<bool(const std::string&)> confirm;                     // the close question's answer
  std::function<std::optional<bool>(const std::string&)> askPassFail;  // a plan's prompt's answer
  std::unique_ptr<StationWindow> window;
};

// Closing while two units flash asks first, "取消" keeping them going;
// confirmed, every slot is stopped and told to stop.
TEST_F(StationWindowTest, ClosingWhileUnitsRunAsksFirst) {
  for (int i = 0; i < 2; ++i) Sim("slow" + std::to_string(i), {"--baud", "2400"});
  std::vector<std::string> asked;
  bool answer = false;
  confirm = [&](const std::string& q) {
    asked.push_back(q);
    return answer;
  };
  Open();
  for (int i = 0; i < 2; ++i) AddSlot(PortOf("slow" + std::to_string(i)));
  window->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  Click(window->StartAllButton());
  // Both flashing: a slot stopped before its download began has nothing to
  // tell its unit.
  ASSERT_TRUE(PumpUntil(
      [this] {
        return std::all_of(sims.begin(), sims.end(),
                           [](const auto& sim) { return sim->State()["download"].value("active", false); });
      },
      10s));

  EXPECT_FALSE(window->close());
  ASSERT_EQ(asked, std::vector<std::string>{"正在下载，退出将中止下载。确定退出吗？"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(AnyRunning()) << "declined, nothing changes";

  answer = true;
  EXPECT_TRUE(window->close());
  window.reset();  // joins the slots' threads
  for (const auto& sim : sims) {
    // At 2400 baud the last frames take a while to arrive.
    auto told = [](const Json& st) {
      const std::vector<std::string> c = st.at("commands").get<std::vector<std::string>>();
      return std::find(c.begin(), c.end(), ":STOP ") != c.end();
    };
    const Json st = sim->WaitState(told);
    std::vector<std::string> commands;
    st.at("commands").get_to(commands);
    EXPECT_EQ(std::find(commands.begin(), commands.end(), ":END"), commands.end()) << "no unit ended as if flashed";
    EXPECT_TRUE(told(st)) << "a unit not told to stop: " << st.dump();
  }
}

TEST_F(StationWindowTest, FourSlotsOneFailsTheOthersFinishAndTheRetrySucceeds) {
  // Frame 1 is the greeting, 2 the opening command: frame 10 is the 8th of
  // the 20 data frames.
  for (int i = 0; i < 4; ++i)
    Sim("unit" + std::to_string(i),
        i == 2 ? std::vector<std::string>{"--fault", "notr:10"} : std::vector<std::string>{});
  Open();
  for (int i = 0; i < 4; ++i) AddSlot(PortOf("unit" + std::to_string(i)));
  ASSERT_EQ(window->Rows().size(), 4u);

  window->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  Click(window->SerialBox());
  window->ModelCombo()->setCurrentIndex(window->ModelCombo()->findText(QStringLiteral("ZV4002")));
  window->MiddleEdit()->setText(QStringLiteral("A1B2"));
  window->UnitEdit()->setText(QStringLiteral("098"));
  Click(window->StartAllButton());
  EXPECT_TRUE(AnyRunning());
  ASSERT_TRUE(PumpUntil([this] { return !AnyRunning(); }, 20s));

  // Each unit took its number as it started, in the order of the slots,
  // whatever order they finished in; the failed unit's went back.
  std::map<int, std::string> serials;
  for (int i : {0, 1, 3}) {
    const std::string port = PortOf("unit" + std::to_string(i));
    EXPECT_EQ(StateOf(port), "完成") << port;
    EXPECT_EQ(LineOf(port), "序列号焼写成功") << port;
    EXPECT_EQ(RowOf(port).bar->value(), 100);
    const Json s = sims[static_cast<std::size_t>(i)]->State();
    EXPECT_EQ(s.at("/download/bytes"_json_pointer).get<double>(), 1240);
    EXPECT_TRUE(s.at("/download/ended"_json_pointer).get<bool>());
    EXPECT_EQ(s.at("model").get<std::string>(), "ZV4002");
    serials[i] = s.at("serial").get<std::string>();
    EXPECT_EQ(RowOf(port).identity->text().toStdString(), "ZV4002  " + s.at("serial").get<std::string>());
  }
  EXPECT_EQ(serials, (std::map<int, std::string>{{0, "0942A1B2098"}, {1, "0942A1B2099"}, {3, "0942A1B2101"}}));

  const std::string failed = PortOf("unit2");
  EXPECT_EQ(StateOf(failed), "失败");
  // Why, in the operator's words: the step and what the instrument did.
  EXPECT_EQ(LineOf(failed), "程序下载失败：仪器拒绝");
  // The bars say the verdicts too: red where the failed unit stopped, green for a pass.
  EXPECT_EQ(RowOf(failed).bar->palette().color(QPalette::Highlight), QColor(0xc6, 0x28, 0x28));
  EXPECT_LT(RowOf(failed).bar->value(), 100);
  EXPECT_EQ(RowOf(PortOf("unit0")).bar->palette().color(QPalette::Highlight), QColor(0x1a, 0x7f, 0x37));
  EXPECT_TRUE(RowOf(failed).line->toolTip().contains(QStringLiteral("程序下载失败")));
  EXPECT_EQ(sims[2]->State().at("serial").get<std::string>(), "") << "no number goes to a unit whose upgrade failed";
  EXPECT_TRUE(window->CountersLabel()->text().startsWith(QStringLiteral("通过 3 台    失败 1 台    一次通过率 75.0%")))
      << window->CountersLabel()->text().toStdString();
  EXPECT_EQ(window->UnitEdit()->text(), QStringLiteral("100"));
  EXPECT_EQ(RowOf(failed).retry->text(), QStringLiteral("重试"));
  // A passed unit's slot offers a start only for the next unit.
  EXPECT_EQ(RowOf(PortOf("unit0")).retry->text(), QStringLiteral("下一台"));

  // The failed slot alone; the others stay as they are.
  Click(RowOf(failed).retry);
  EXPECT_TRUE(AnyRunning());
  ASSERT_TRUE(PumpUntil([this] { return !AnyRunning(); }, 20s));
  EXPECT_EQ(StateOf(failed), "完成");
  EXPECT_EQ(sims[2]->State().at("serial").get<std::string>(), "0942A1B2100");
  EXPECT_EQ(sims[2]->State().at("/download/bytes"_json_pointer).get<double>(), 1240);
  std::vector<std::string> commands;
  sims[0]->State().at("commands").get_to(commands);
  EXPECT_EQ(commands,
            (std::vector<std::string>{":CONNECT ", ":UPDATE ", ":END",
                                      "WRITEINFO ZV4002 " + sims[0]->State().at("serial").get<std::string>() + " ",
                                      ":SYSTEM:LOCAL "}))
      << "the unit is released at the end and nothing more is sent to it";
  // The failed unit passed on its retry: four units passed, three of them
  // at their first run.
  EXPECT_TRUE(window->CountersLabel()->text().startsWith(
      QStringLiteral("通过 4 台    失败 0 台    一次通过率 75.0%    平均每台")))
      << window->CountersLabel()->text().toStdString();
}

// A plan's prompt asks the operator of each slot, naming its port: PASS
// passes the unit, FAIL fails it at that step.
TEST_F(StationWindowTest, APlansPromptAsksEachSlotsOperator) {
  Sim("unit0");
  Sim("unit1");
  std::vector<std::string> asked;
  askPassFail = [&](const std::string& q) -> std::optional<bool> {
    asked.push_back(q);
    return q.rfind(PortOf("unit0") + "\n", 0) == 0;
  };
  Open();
  AddSlot(PortOf("unit0"));
  AddSlot(PortOf("unit1"));
  const std::string plan = dir + "/lamp.yaml";
  std::ofstream(plan) << "name: lamp\nsteps:\n  - mode: INDEPEND\n  - prompt: CH1 lamp lit?\n";
  window->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  window->PlanEdit()->setText(QString::fromStdString(plan));
  Click(window->StartAllButton());
  ASSERT_TRUE(PumpUntil([this] { return !AnyRunning(); }, 20s));
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked,
            (std::vector<std::string>{PortOf("unit0") + "\nCH1 lamp lit?", PortOf("unit1") + "\nCH1 lamp lit?"}));
  EXPECT_EQ(StateOf(PortOf("unit0")), "完成");
  EXPECT_EQ(LineOf(PortOf("unit0")), "功能测试通过");
  EXPECT_EQ(StateOf(PortOf("unit1")), "失败");
  EXPECT_EQ(LineOf(PortOf("unit1")), "功能测试失败：CH1 lamp lit?");
}

TEST_F(StationWindowTest, SlotsAreRememberedAndANewSimulatorStartsTheJobByItself) {
  const std::string port = PortOf("late");
  Open();
  AddSlot(port);  // nothing there yet
  window.reset();

  Open();
  ASSERT_EQ(window->Rows().size(), 1u) << "the slot is remembered";
  EXPECT_EQ(StateOf(port), "空闲");
  window->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  Click(window->AutoStartBox());

  SimProcess& first = Sim("late");
  ASSERT_TRUE(PumpUntil([&] { return StateOf(port) == "完成"; }, 20s)) << StateOf(port) << " " << LineOf(port);
  EXPECT_EQ(first.State().at("/download/bytes"_json_pointer).get<double>(), 1240);

  // The unit is taken off: the slot says so, and its verdict stays up
  // until the next one is plugged in.
  sims.clear();
  ASSERT_TRUE(PumpUntil([&] { return LineOf(port) == "串口连接已断开"; }, 20s));
  EXPECT_EQ(StateOf(port), "完成");

  SimProcess& second = Sim("late");
  ASSERT_TRUE(PumpUntil([&] { return window->CountersLabel()->text().startsWith(QStringLiteral("通过 2 台")); }, 20s))
      << StateOf(port) << " " << LineOf(port);
  EXPECT_EQ(StateOf(port), "完成");
  EXPECT_EQ(second.State().at("/download/bytes"_json_pointer).get<double>(), 1240);
  EXPECT_TRUE(
      window->CountersLabel()->text().startsWith(QStringLiteral("通过 2 台    失败 0 台    一次通过率 100.0%")));
}

TEST_F(StationWindowTest, TheBootScreenFollowsTheFirmware) {
  SimProcess& sim = Sim("screen");
  zvtest::WriteBmp24(dir + "/screen.bmp", 400, 240);
  Open();
  AddSlot(PortOf("screen"));
  window->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  window->PictureEdit()->setText(QString::fromStdString(dir + "/screen.bmp"));
  Click(window->StartAllButton());
  ASSERT_TRUE(PumpUntil([this] { return !AnyRunning(); }, 20s));
  EXPECT_EQ(StateOf(PortOf("screen")), "完成");
  EXPECT_EQ(LineOf(PortOf("screen")), "默认出厂界面下载成功");
  const Json s = sim.WaitState([](const Json& st) { return st.at("/download/setfunc"_json_pointer).get<bool>(); });
  EXPECT_EQ(s.at("/download/kind"_json_pointer).get<std::string>(), "image");
  EXPECT_TRUE(s.at("/download/setfunc"_json_pointer).get<bool>());
  EXPECT_EQ(zvtest::SimProcess::ReadFile(sim.payloadPath()), zvtest::ExpectedScreen());
}

// An environment variable set for the test's time.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name), old_(qgetenv(name)) {
    qputenv(name, QByteArray::fromStdString(value));
  }
  ~ScopedEnv() {
    if (old_.isNull())
      qunsetenv(name_);
    else
      qputenv(name_, old_);
  }

 private:
  const char* name_;
  QByteArray old_;
};

// Answers each question box as it opens with `button`, noting what it asked
// and whether 取消 was its default.
class BoxAnswer {
 public:
  explicit BoxAnswer(QMessageBox::StandardButton button) : button_(button) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      asked.push_back(box->text().toStdString());
      cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
      box->button(button_)->click();
    });
    poll_.start(10);
  }
  std::vector<std::string> asked;
  bool cancelIsDefault = false;

 private:
  QMessageBox::StandardButton button_;
  QTimer poll_;
};

// The main window closed as the window system closes it (Alt+F4) while the
// station it opened flashes two units: the station's question first, and
// declined, both windows stay and the units go on; confirmed, every slot
// is stopped and told to stop.
TEST_F(StationWindowTest, TheMainWindowClosedWhileItsStationRunsAsksFirst) {
  for (int i = 0; i < 2; ++i) Sim("slow" + std::to_string(i), {"--baud", "2400"});
  ScopedEnv config("XDG_CONFIG_HOME", dir);
  ScopedEnv ports("ZV_PORT_DIR", Registry());
  zv::QtShell shell;
  zv::BmpFileLoader images;
  CProductionDlg dlg(shell, images);
  zv::QtMainWindow main(dlg, shell, {});
  main.show();
  main.StationAction()->trigger();
  QPointer<StationWindow> station = dynamic_cast<StationWindow*>(main.StationWindowShown());
  ASSERT_NE(station, nullptr);
  for (int i = 0; i < 2; ++i) {
    station->PortCombo()->setCurrentText(QString::fromStdString(PortOf("slow" + std::to_string(i))));
    Click(station->AddButton());
  }
  station->FirmwareEdit()->setText(QString::fromStdString(dir + "/fw.hex"));
  Click(station->StartAllButton());
  ASSERT_TRUE(PumpUntil(
      [this] {
        return std::all_of(sims.begin(), sims.end(),
                           [](const auto& sim) { return sim->State()["download"].value("active", false); });
      },
      10s));

  {
    BoxAnswer no(QMessageBox::Cancel);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(main.windowHandle());
    EXPECT_EQ(no.asked, std::vector<std::string>{"正在下载，退出将中止下载。确定退出吗？"});
    EXPECT_TRUE(no.cancelIsDefault);
  }
  EXPECT_TRUE(main.isVisible());
  ASSERT_TRUE(station);
  EXPECT_TRUE(station->isVisible());
  EXPECT_TRUE(station->Model().AnyRunning()) << "declined, nothing changes";

  {
    BoxAnswer yes(QMessageBox::Ok);
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(main.windowHandle());
    EXPECT_EQ(yes.asked.size(), 1u);
  }
  EXPECT_FALSE(main.isVisible());
  ASSERT_TRUE(PumpUntil([&] { return !station; }, 10s)) << "the station goes with the window";
  for (const auto& sim : sims) {
    auto told = [](const Json& st) {
      const std::vector<std::string> c = st.at("commands").get<std::vector<std::string>>();
      return std::find(c.begin(), c.end(), ":STOP ") != c.end();
    };
    EXPECT_TRUE(told(sim->WaitState(told))) << "a unit not told to stop";
  }
}

TEST_F(StationWindowTest, TheMainWindowsContextMenuOpensTheStation) {
  // The station remembers its slots in the configuration folder: this one.
  const QByteArray home = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir));
  {
    zv::QtShell shell;
    zv::BmpFileLoader images;
    records::Record record(nullptr, nullptr, "station-1");  // outlives the window
    CProductionDlg dlg(shell, images);
    dlg.SetRecord(&record);
    zv::QtMainWindow main(dlg, shell, {});
    main.show();
    ASSERT_NE(main.StationAction(), nullptr);
    EXPECT_EQ(main.StationAction()->text(), QStringLiteral("工位模式…"));
    main.StationAction()->trigger();
    QWidget* station = main.StationWindowShown();
    ASSERT_NE(station, nullptr);
    EXPECT_TRUE(station->isVisible());
    EXPECT_TRUE(station->isWindow());
    auto* stationWindow = dynamic_cast<StationWindow*>(station);
    ASSERT_NE(stationWindow, nullptr);
    EXPECT_EQ(stationWindow->Model().Record(), &record) << "the station keeps the window's record";
    // The operator's name, typed or a badge's, goes to the record's runs.
    QLineEdit* name = stationWindow->OperatorEdit();
    ASSERT_TRUE(name->isEnabled());
    for (QChar c : QStringLiteral("W17")) {
      QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
      QApplication::sendEvent(name, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(name, &enter);
    EXPECT_EQ(record.Operator(), "W17");
    EXPECT_EQ(name->selectedText(), QStringLiteral("W17")) << "the next badge replaces it";
    main.StationAction()->trigger();
    EXPECT_EQ(main.StationWindowShown(), station) << "one station window at a time";
  }
  if (home.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", home);
}

// Latin letters in a row's text once its paths are taken out.
bool LatinBesidesPaths(const QString& text) {
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (word.startsWith(QLatin1Char('/'))) continue;
    if (word.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) return true;
  }
  return false;
}

TEST_F(StationWindowTest, EightRowsInOneFontAndInChineseFitALaptopAndADuplicateIsRefused) {
  // Four slots remembered from an earlier run, their simulators there; four
  // added now for ports not there yet.
  for (int i = 0; i < 4; ++i) Sim("bench" + std::to_string(i));
  Open();
  for (int i = 0; i < 4; ++i) AddSlot(PortOf("bench" + std::to_string(i)));
  window.reset();
  Open();
  for (int i = 4; i < 8; ++i) AddSlot(PortOf("later" + std::to_string(i)));
  ASSERT_EQ(window->Rows().size(), 8u);
  ASSERT_TRUE(PumpUntil([&] { return RowOf(PortOf("bench3")).port->text().contains(QStringLiteral("→")); }, 10s));

  const QFontInfo face(window->font());
  for (const StationWindow::Row& r : window->Rows()) {
    const std::string path = window->Model().Find(r.slot)->path;
    SCOPED_TRACE(path);
    for (QLabel* l : {r.port, r.identity, r.left, r.state, r.line}) {
      const QFontInfo f(l->font());
      EXPECT_EQ(f.family(), face.family());
      // The state larger than the rest, to be read from across the bench.
      if (l == r.state)
        EXPECT_GT(f.pixelSize(), face.pixelSize());
      else
        EXPECT_EQ(f.pixelSize(), face.pixelSize());
      EXPECT_FALSE(LatinBesidesPaths(l->text())) << l->text().toStdString();
    }
    for (QPushButton* b : {r.cancel, r.retry, r.remove}) EXPECT_FALSE(LatinBesidesPaths(b->text()));
  }

  // A laptop's work area (1366 x 768 less a task bar), less the title bar:
  // all eight rows in sight without scrolling.
  window->resize(1366, 738 - 32);
  QApplication::processEvents();
  auto* scroll = window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const StationWindow::Row& last = window->Rows().back();
  EXPECT_LE(last.remove->mapTo(scroll->viewport(), QPoint(0, last.remove->height())).y(), scroll->viewport()->height());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());

  // Twice the same port: refused, and the message line says so.
  AddSlot(PortOf("bench0"));
  EXPECT_EQ(window->Rows().size(), 8u);
  EXPECT_EQ(window->MessageLabel()->text(),
            QStringLiteral("已有此串口的工位：") + QString::fromStdString(PortOf("bench0")));
}

// Sixteen units on a laptop: every row in sight at 1366 x 768 less a 30 px
// task bar and the title bar, one height each whatever they show, and the
// column header kept over the rows, each title over its column, while the
// rows scroll in a smaller window.
TEST_F(StationWindowTest, SixteenRowsAndTheirHeaderStayInSightOnALaptop) {
  Open();
  for (int i = 0; i < 16; ++i) AddSlot(PortOf("u" + std::to_string(i)));
  ASSERT_EQ(window->Rows().size(), 16u);
  window->resize(1366, 738 - 32);
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->HeaderTitles()[4]->isVisible(); }, 5s));
  QApplication::processEvents();
  auto* scroll = window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QWidget* view = scroll->viewport();
  const StationWindow::Row& last = window->Rows().back();
  EXPECT_LE(last.remove->mapTo(view, QPoint(0, last.remove->height())).y(), view->height());
  const int height = window->Rows().front().state->height();
  for (const StationWindow::Row& r : window->Rows()) EXPECT_EQ(r.port->height(), height);

  auto aligned = [&] {
    QApplication::processEvents();
    for (const StationWindow::Row& r : window->Rows()) {
      QLabel* title = window->HeaderTitles()[4];
      const int titleX = title->mapTo(window.get(), QPoint(0, 0)).x();
      const int stateX = r.state->mapTo(window.get(), QPoint(0, 0)).x();
      if (titleX != stateX) return false;
      // Over the viewport, not scrolled with it.
      if (title->mapTo(window.get(), QPoint(0, title->height())).y() > view->mapTo(window.get(), QPoint(0, 0)).y())
        return false;
    }
    return true;
  };
  EXPECT_TRUE(PumpUntil(aligned, 5s));
  window->resize(900, 420);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(PumpUntil(aligned, 5s));
  EXPECT_TRUE(window->HeaderTitles()[0]->isVisible());
}

// "添加全部" adds the listed ports that have no slot yet, in the ports'
// order (numbers by their value); a slot moved up and down keeps its place
// when the station opens again.
TEST_F(StationWindowTest, AddAllAddsTheMissingPortsInOrderAndASlotMoves) {
  for (const char* name : {"dev10", "dev9", "dev1"}) Sim(name);
  Open();
  AddSlot(PortOf("dev1"));
  ASSERT_TRUE(PumpUntil([&] { return window->PortCombo()->count() == 3; }, 10s));
  Click(window->AddAllButton());
  auto order = [&] {
    std::vector<std::string> paths;
    for (const StationWindow::Row& r : window->Rows()) paths.push_back(window->Model().Find(r.slot)->path);
    return paths;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{PortOf("dev1"), PortOf("dev9"), PortOf("dev10")}));
  Click(window->AddAllButton());
  EXPECT_EQ(window->Rows().size(), 3u) << "nothing added twice";

  EXPECT_FALSE(window->Rows().front().up->isEnabled());
  EXPECT_FALSE(window->Rows().back().down->isEnabled());
  window->resize(1366, 738 - 32);
  QApplication::processEvents();
  Click(window->Rows().back().up);
  ASSERT_TRUE(PumpUntil([&] { return order()[1] == PortOf("dev10"); }, 5s));
  window.reset();
  Open();
  EXPECT_EQ(order(), (std::vector<std::string>{PortOf("dev1"), PortOf("dev10"), PortOf("dev9")}));
}

// The counters are a link to today's line report of this station, written
// into the report folder and opened in the browser; without a record the
// station says so instead.
TEST_F(StationWindowTest, TheCountersOpenTodaysReportOfThisStation) {
  records::RecordStore::Options ro;
  ro.databasePath = dir + "/records.sqlite";
  std::string error;
  auto store = records::RecordStore::Open(ro, &error);
  ASSERT_TRUE(store) << error;
  const zvtest::ViewFixture f = zvtest::MakeViewFixture();
  for (const auto& run : f.runs) ASSERT_TRUE(store->PutRun(run, &error)) << error;
  for (const auto& row : f.rows) ASSERT_TRUE(store->Add(row, &error)) << error;
  records::Record record(std::move(store), nullptr, "st-2");
  std::vector<std::string> opened;
  for (records::Record* kept : {&record, static_cast<records::Record*>(nullptr)}) {
    StationWindowOptions o;
    o.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-station",
                            .usbSerialDir = "/nonexistent/zv-station",
                            .registryDir = Registry(),
                            .devDir = "/dev",
                            .byIdDir = ""};
    o.storePath = "";
    o.record = kept;
    o.reportFolder = dir + "/reports";
    o.openInBrowser = [&](const std::string& path) {
      opened.push_back(path);
      return true;
    };
    o.nowMs = [] { return *records::ParseLocalDate("2027-01-05 12:00"); };
    window = std::make_unique<StationWindow>(o);
    window->show();
    QApplication::processEvents();
    zvtest::Click(window->CountersLabel(), QPoint(4, window->CountersLabel()->height() / 2));
    // Written off the window's thread: the window takes it in as it comes.
    for (int i = 0; i < 2500 && window->ReportPending(); ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QApplication::processEvents();
    EXPECT_FALSE(window->ReportPending());
  }
  const std::string page = dir + "/reports/zvtool-report-2027-01-05-2027-01-05.html";
  ASSERT_EQ(opened, std::vector<std::string>{page});
  std::ifstream in(page, std::ios::binary);
  const std::string html(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(html.find("统计期间: 2027-01-05 ~ 2027-01-05"), std::string::npos);
  EXPECT_NE(html.find("工位: st-2"), std::string::npos);
  EXPECT_EQ(window->MessageLabel()->text(), QStringLiteral("生产记录无法打开"));
}

// One chooser for both windows: the station's opens where the main window's
// last file was, lists the HEX files, and the main window's next one opens
// where the station's file was.
TEST_F(StationWindowTest, TheFileChooserSharesTheMainWindowsFolder) {
  const std::string first = dir + "/first", second = dir + "/second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  std::ofstream(first + "/a.hex") << ":00000001FF\n";
  std::ofstream(second + "/b.HEX") << ":00000001FF\n";
  // Answers the next chooser with `file`, noting where it opened and what it lists.
  QString openedIn, filters;
  auto answer = [&](const std::string& file) {
    QTimer::singleShot(0, [&, file] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      openedIn = chooser->directory().absolutePath();
      filters = chooser->nameFilters().join(';');
      chooser->selectFile(QString::fromStdString(file));
      chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
  };
  zv::QtShell shell;
  answer(first + "/a.hex");
  ASSERT_EQ(shell.ChooseFile({"HEX", "", "HEX", "*.HEX"}), first + "/a.hex");

  Open();
  answer(second + "/b.HEX");
  Click(window->OpenFirmwareButton());
  EXPECT_EQ(openedIn, QString::fromStdString(first));
  EXPECT_TRUE(filters.contains(QStringLiteral("*.hex")) && filters.contains(QStringLiteral("*.HEX")))
      << filters.toStdString();
  EXPECT_EQ(window->FirmwareEdit()->text(), QString::fromStdString(second + "/b.HEX"));

  answer(first + "/a.hex");
  shell.ChooseFile({"HEX", "", "HEX", "*.HEX"});
  EXPECT_EQ(openedIn, QString::fromStdString(second));
}

// The picture beside its path as the units will show it, once chosen: each
// colour cut to its RGB565 bits. A refused file leaves no picture and says why.
TEST_F(StationWindowTest, TheChosenPictureShowsAsTheInstrumentWillShowIt) {
  zvtest::WriteSolidBmp(dir + "/orange.bmp", {0xFF, 0x8F, 0x17});
  zvtest::WriteBytes(dir + "/not.bmp", {'B', 'M', 1, 2, 3});
  auto answer = [](const std::string& file) {
    QTimer::singleShot(0, [file] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      chooser->selectFile(QString::fromStdString(file));
      chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
  };
  Open();
  EXPECT_TRUE(window->Thumbnail()->pixmap().isNull());
  answer(dir + "/orange.bmp");
  Click(window->OpenPictureButton());
  QImage shown = window->Thumbnail()->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  // The screen's shape, as large as the box allows.
  EXPECT_EQ(shown.size(), QSize(160, 96));
  EXPECT_EQ(shown.pixelColor(80, 48), QColor(0xF8, 0x8C, 0x10));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0xF8, 0x8C, 0x10));

  answer(dir + "/not.bmp");
  Click(window->OpenPictureButton());
  EXPECT_TRUE(window->Thumbnail()->pixmap().isNull());
  EXPECT_TRUE(window->MessageLabel()->text().contains(QStringLiteral("图片")))
      << window->MessageLabel()->text().toStdString();

  // Typed back, it is read when the typing ends; the station opened again
  // shows the picture it remembers.
  window->PictureEdit()->setText(QString::fromStdString(dir + "/orange.bmp"));
  EXPECT_TRUE(window->Thumbnail()->pixmap().isNull());
  QMetaObject::invokeMethod(window->PictureEdit(), "editingFinished");
  EXPECT_FALSE(window->Thumbnail()->pixmap().isNull());
  window.reset();
  Open();
  EXPECT_EQ(window->PictureEdit()->text(), QString::fromStdString(dir + "/orange.bmp"));
  EXPECT_EQ(window->Thumbnail()->pixmap().toImage().pixelColor(10, 10), QColor(0xF8, 0x8C, 0x10));
}

}  // namespace

// What the settings found is in the job's message line when the station
// opens, a line each, until the next message takes its place.
TEST_F(StationWindowTest, TheSettingsNotesShowWhenTheStationOpens) {
  StationWindowOptions o;
  o.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-station",
                          .usbSerialDir = "/nonexistent/zv-station",
                          .registryDir = Registry(),
                          .devDir = "/dev",
                          .byIdDir = ""};
  o.storePath = "";
  o.startLines = {"设置 records= 在 /u/zvtool.conf 中不用：/etc/zvtool/zvtool.conf 已为本机所有用户设定", "second"};
  window = std::make_unique<StationWindow>(o);
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(
      window->MessageLabel()->text(),
      QStringLiteral("设置 records= 在 /u/zvtool.conf 中不用：/etc/zvtool/zvtool.conf 已为本机所有用户设定\nsecond"));
}
