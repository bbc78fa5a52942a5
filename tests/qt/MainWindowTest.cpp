// The real main window on real widgets (offscreen platform): what is on
// screen, the tab hosting, the mirror of the model and the about box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/FrontEnd.h"
#include "app/ProductionDlg.h"
#include "app/SettingsNotes.h"
#include "production/Download.h"
#include "production/ImageLoader.h"
#include "records/Settings.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "support/TestFiles.h"
#include "ui/qt/QtMainWindow.h"

using namespace zv;
using namespace zv::res;

namespace {

// Hands a press and then a release straight to the widget. sendEvent returns only after the
// handlers have run, so a test can check the effect on its next line without running the event
// loop. Special keys come with a Qt::Key code and no text; Type sends code 0 with one character as
// the text, which a line edit inserts.
void Key(QWidget* w, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
}

// Goes through the widget's own key handling, so a line edit raises textEdited, which setText
// would not do. "*IDN?" becomes five press and release pairs.
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) Key(w, 0, QString(c));
}

// A control as the tests name it: its id, or the caption of a label or frame.
std::string Name(const ControlDef& c) { return c.id == kNoId ? std::string(c.text) : std::to_string(c.id); }

// The window is not built with the fixture but by Start, so a test can first fill the model or
// choose options. After that a test acts on one side, widget or model, and checks the other.
class MainWindowTest : public ::testing::Test {
 protected:
  // Until this has run, window is null, and VisibleControls and the widget lookups cannot be used.
  // The model behind Model() exists from the start.
  void Start(bool service, MainWindowOptions options = {}) {
    // The service argument overrides what the caller set in options, while portRoots is filled in
    // only when the caller left it empty.
    options.service = service;
    // No system ports: the test sets up the port list it needs.
    if (!options.portRoots)
      options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                    .usbSerialDir = "/nonexistent/zv-qt-test",
                                    .registryDir = "/nonexistent/zv-qt-test",
                                    .devDir = "/dev",
                                    .byIdDir = ""};
    // On a second call the new window is constructed before the old one is deleted. A test that
    // calls Start repeatedly resets the pointer first, so that two windows never hang on one dlg.
    window = std::make_unique<QtMainWindow>(dlg, shell, options);
    // isVisible is true only when the widget and its parents are shown, so without this call the
    // visibility checks would see nothing.
    window->show();
  }

  // Looks controls up by their position in the template, because labels and frames without an id
  // cannot be found by number. The set drops the order, and two controls with the same caption
  // count once.
  std::set<std::string> VisibleControls() const {
    std::set<std::string> names;
    const auto& controls = MainDialog().controls;
    // The index must mean the same control in the template and in the window; ControlAt relies on
    // that pairing.
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (window->ControlAt(i)->isVisible()) names.insert(Name(controls[i]));
    return names;
  }

  Dialog& Model() { return dlg.Window(); }

  // The order of these members matters: dlg is built from shell and images, and the window from
  // dlg and shell. Destruction runs the other way, so the window goes before what it uses.
  QtShell shell;
  BmpFileLoader images;
  CProductionDlg dlg{shell, images};
  std::unique_ptr<QtMainWindow> window;
};

TEST_F(MainWindowTest, DefaultViewShowsWhatTheTemplateShows) {
  Start(false);
  // Comparing whole sets catches an extra control as well as a missing one. Numbers are ids turned
  // into text by Name, the rest are captions.
  const std::set<std::string> expected{"2",    "设备连接", "串口号:",  "1001", "1002",      "1003", "生产配置", "1021",
                                       "1023", "1025",     "程序更新", "1105", "程序文件:", "1107", "1106"};
  EXPECT_EQ(VisibleControls(), expected);
  EXPECT_FALSE(window->TabBar()->isVisible());
  for (int tab = 0; tab < 4; ++tab) EXPECT_FALSE(window->PageWidget(tab)->isVisible()) << tab;
}

TEST_F(MainWindowTest, ServiceViewShowsEverythingAndLeavesTheModelAlone) {
  Start(true);
  // Built with the same Name as VisibleControls, so captions that occur twice collapse in the same
  // way on both sides.
  std::set<std::string> all;
  for (const ControlDef& c : MainDialog().controls) all.insert(Name(c));
  EXPECT_EQ(VisibleControls(), all);
  EXPECT_TRUE(window->TabBar()->isVisible());
  EXPECT_TRUE(window->PageWidget(0)->isVisible());
  EXPECT_TRUE(window->PageControl(0, 1030)->isVisible());
  // Showing everything still means one page at a time: the first tab is current at the start, so
  // page 1 stays hidden.
  EXPECT_FALSE(window->PageWidget(1)->isVisible());
  // The program's own view of visibility is the template's.
  EXPECT_FALSE(Model().Shown(IDC_TAB));
  EXPECT_FALSE(Model().Shown(IDC_CONSOLE));
}

TEST_F(MainWindowTest, TabBarSwitchesThePagesAndTheHint) {
  Start(true);
  // Disconnected: the tab control and every page control are out of reach.
  EXPECT_FALSE(window->TabBar()->isEnabled());
  EXPECT_FALSE(window->PageControl(0, 1030)->isEnabled());
  // Fatal on a mismatch, because the lines below use tab 2 and loop over four pages.
  ASSERT_EQ(window->TabBar()->count(), 4);
  EXPECT_EQ(window->TabBar()->tabText(2), QStringLiteral("并联模式"));

  // Enabling the tab control in the model reaches the controls on its pages as well, at once and
  // without an event loop pass.
  Model().Enable(IDC_TAB, true);
  EXPECT_TRUE(window->PageControl(0, 1030)->isEnabled());
  // Changing the index emits the same currentChanged signal as a user's click, so the whole chain
  // runs: the model's selection becomes 2, page 2 replaces page 0 and the hint is rewritten.
  window->TabBar()->setCurrentIndex(2);

  EXPECT_EQ(Model().CurSel(IDC_TAB), 2);
  for (int tab = 0; tab < 4; ++tab) EXPECT_EQ(window->PageWidget(tab)->isVisible(), tab == 2) << tab;
  const QString hint = QStringLiteral("点击'切换到并联模式'按钮完成并联模式的切换");
  // The hint is checked in the model and in the label, so a text that is set but not mirrored
  // fails here.
  EXPECT_EQ(QString::fromStdString(Model().Text(IDC_HINT1)), hint);
  EXPECT_EQ(static_cast<QLabel*>(window->Control(IDC_HINT1))->text(), hint);

  // The program selecting a tab moves the bar without a second switch.
  Model().SetCurSel(IDC_TAB, 1);
  EXPECT_EQ(window->TabBar()->currentIndex(), 1);
  // The bar now stands on 1 while page 2 stays up: pages follow a switch made at the bar, not
  // SetCurSel.
  EXPECT_TRUE(window->PageWidget(2)->isVisible());
}

TEST_F(MainWindowTest, ServiceControlsFeedTheModel) {
  Start(true);
  auto radio = [&](int id) { return static_cast<QAbstractButton*>(window->Control(id)); };
  // 1004 is checked first so that choosing 1005 has something to release, both in the widgets and
  // in the model.
  radio(1004)->click();
  radio(1005)->click();
  radio(1005)->click();  // a second click leaves a radio checked
  // Walks the whole group: 1005 must be the single checked id, on the model's side and on the
  // screen.
  for (int id = IDC_MODEL_FIRST; id <= IDC_MODEL_LAST; ++id) {
    EXPECT_EQ(Model().Checked(id), id == 1005) << id;
    EXPECT_EQ(radio(id)->isChecked(), id == 1005) << id;
  }

  auto* console = static_cast<QLineEdit*>(window->Control(IDC_CONSOLE));
  // Both directions are tried on one field: typed characters must arrive in the model, then a text
  // set by the program must replace them in the edit.
  Type(console, QStringLiteral("*IDN?"));
  EXPECT_EQ(Model().Text(IDC_CONSOLE), "*IDN?");
  Model().SetText(IDC_CONSOLE, "MEAS:VOLT?");
  EXPECT_EQ(console->text(), QStringLiteral("MEAS:VOLT?"));
}

// The service view's picture beside its path, once chosen, as the unit will
// show it: each colour cut to its RGB565 bits. A refused file leaves none;
// its refusal is logged when the picture is to be sent, as before.
TEST_F(MainWindowTest, TheChosenPictureShowsBesideItsPathAsTheInstrumentWillShowIt) {
  QTemporaryDir dir;
  const std::string good = dir.filePath(QStringLiteral("orange.bmp")).toStdString();
  const std::string bad = dir.filePath(QStringLiteral("not.bmp")).toStdString();
  // One flat colour keeps the middle pixel the same however the picture is scaled for the preview.
  zvtest::WriteSolidBmp(good, {0xFF, 0x8F, 0x17});
  // Starts with the BMP letters but ends after five bytes, far too short for a header, so the
  // content has to be refused and not just the file name.
  zvtest::WriteBytes(bad, {'B', 'M', 1, 2, 3});
  Start(true);
  // Drives the real file dialog. The click on the button blocks in the dialog's own event loop
  // until it closes, so the answer has to be queued beforehand.
  auto choose = [&](const std::string& file) {
    // A zero timer fires once the dialog's loop runs, when the dialog is the active modal widget.
    // The path is captured by value, so the callback does not depend on the caller's string.
    QTimer::singleShot(0, [file] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      chooser->selectFile(QString::fromStdString(file));
      chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    static_cast<QPushButton*>(window->Control(IDC_OPEN_IMAGE))->click();
  };
  auto* picture = qobject_cast<QLabel*>(window->Control(IDC_IMAGE_PREVIEW));
  ASSERT_NE(picture, nullptr);
  QWidget* path = window->Control(IDC_IMAGE_PATH);
  ASSERT_TRUE(picture->isVisible());
  // Beside the path, on its line.
  EXPECT_GT(picture->geometry().left(), path->geometry().right());
  EXPECT_LT(picture->geometry().top(), path->geometry().bottom());
  EXPECT_GT(picture->geometry().bottom(), path->geometry().top());
  // With no file chosen the control is there but holds no picture.
  EXPECT_TRUE(picture->pixmap().isNull());

  choose(good);
  const QImage shown = picture->pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  // RGB565 keeps the top 5, 6 and 5 bits: 0xFF & 0xF8 = 0xF8, 0x8F & 0xFC = 0x8C and 0x17 & 0xF8 =
  // 0x10.
  EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0xF8, 0x8C, 0x10));
  // The screen's shape, as large as the control allows.
  EXPECT_NEAR(shown.width() * 240.0 / shown.height(), 400, 10);
  // At least one side fills the control; the other may fall short, since the shape is kept.
  EXPECT_TRUE(shown.width() == picture->contentsRect().width() || shown.height() == picture->contentsRect().height());

  // Counted just before the bad choice, so whatever was logged earlier does not matter.
  const std::size_t lines = Model().Items(IDC_LOG).size();
  // The good picture is still on screen here, so the refusal has to remove it, not merely fail to
  // set a new one.
  choose(bad);
  EXPECT_TRUE(picture->pixmap().isNull());
  EXPECT_EQ(Model().Items(IDC_LOG).size(), lines) << "nothing said until the picture is to be sent";
}

TEST_F(MainWindowTest, ProgressBarShowsThePositionWithinItsRange) {
  Start(false);
  auto* bar = static_cast<QProgressBar*>(window->Control(IDC_PROGRESS));
  // Pairs of the position set and the value shown. QProgressBar ignores a value outside its range,
  // so an unclamped -3 would leave the bar full from the step before; it has to show 0. The model
  // keeps 124 and -3 as they were given.
  const struct { int pos, shown; } cases[] = {{0, 0}, {57, 57}, {100, 100}, {124, 100}, {-3, 0}};
  for (const auto& c : cases) {
    Model().SetPos(IDC_PROGRESS, c.pos);
    EXPECT_EQ(bar->value(), c.shown) << c.pos;
    EXPECT_EQ(Model().Pos(IDC_PROGRESS), c.pos);
  }
}

TEST_F(MainWindowTest, WorkerPostsReachTheWindowOnItsOwnThread) {
  Start(false);
  auto* bar = static_cast<QProgressBar*>(window->Control(IDC_PROGRESS));
  std::thread worker([this] { shell.Post(WM_DOWNLOAD_PROGRESS, 25); });
  // Joining first makes sure the post has been made, so the 0 below means it is waiting in the
  // queue and not that it is late.
  worker.join();
  EXPECT_EQ(bar->value(), 0) << "handled on the posting thread";
  // Delivers the queued message on the window's thread; the bar moves to 25 only now.
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), 25);
}

TEST_F(MainWindowTest, TypedPortNameIsNoSelectionButAPickIs) {
  Start(false);
  Model().AddString(IDC_PORT, "/dev/ttyUSB0");
  Model().AddString(IDC_PORT, "/dev/ttyUSB1");
  // Starts from a disabled button, so finding it enabled later shows that a choice was handled.
  Model().Enable(IDC_CONNECT, false);
  auto* combo = static_cast<QComboBox*>(window->Control(IDC_PORT));
  auto* connectButton = window->Control(IDC_CONNECT);
  ASSERT_EQ(combo->count(), Model().Count(IDC_PORT));

  // The edit may already hold the current item's text, and typed characters would be added to it.
  combo->lineEdit()->clear();
  Type(combo->lineEdit(), QStringLiteral("ttyS3"));
  EXPECT_EQ(Model().Text(IDC_PORT), "ttyS3");
  EXPECT_FALSE(connectButton->isEnabled()) << "typing alone chooses nothing";
  // Enter confirms the typed name: it is used as if picked from the list.
  Key(combo->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Model().Text(IDC_PORT), "ttyS3");
  EXPECT_TRUE(connectButton->isEnabled());
  EXPECT_TRUE(Model().Enabled(IDC_CONNECT));
  // An editable QComboBox by default adds the entered text to its list on Enter. Equal counts show
  // that the list and the model stayed the same.
  EXPECT_EQ(combo->count(), Model().Count(IDC_PORT)) << "typed text became an item";
  // Back to the disabled state, so the pick below has to enable the button by itself.
  Model().Enable(IDC_CONNECT, false);

  combo->setFocus();
  Key(combo, Qt::Key_Up);  // the placeholder sorts last
  EXPECT_TRUE(Model().Enabled(IDC_CONNECT));
  EXPECT_TRUE(connectButton->isEnabled());
  // Index and text are compared on both sides, because a list sorted differently from the model
  // would give the same row number for another port.
  EXPECT_EQ(Model().CurSel(IDC_PORT), combo->currentIndex());
  EXPECT_EQ(Model().Text(IDC_PORT), combo->currentText().toStdString());
}

TEST_F(MainWindowTest, PortItemsCarryTheSystemsDescription) {
  std::vector<PortInfo> system{{"/dev/ttyUSB0", "FTDI FT232R USB UART, serial A10K3X"}, {"/dev/ttyS0", ""}};
  MainWindowOptions options;
  // Captures the list by reference, so a change to system further down is what the next listing
  // returns.
  options.listPorts = [&system] { return std::optional(system); };
  Start(false, options);
  // Refills the list through the model: the known ports first, then one path that the listing does
  // not contain and that therefore must get no tip.
  auto refill = [&] {
    Model().ResetContent(IDC_PORT);
    for (const PortInfo& p : system) Model().AddString(IDC_PORT, p.path);
    Model().AddString(IDC_PORT, "/dev/ttyTYPED");
  };
  auto tip = [&](const char* path) {
    auto* combo = static_cast<QComboBox*>(window->Control(IDC_PORT));
    return combo->itemData(combo->findText(QString::fromUtf8(path)), Qt::ToolTipRole).toString();
  };
  refill();
  EXPECT_EQ(tip("/dev/ttyUSB0"), QStringLiteral("FTDI FT232R USB UART, serial A10K3X"));
  EXPECT_TRUE(tip("/dev/ttyS0").isEmpty());
  EXPECT_TRUE(tip("/dev/ttyTYPED").isEmpty());

  // An adapter swapped between two refreshes shows its own description.
  system[0].description = "CH340 USB-SERIAL";
  refill();
  EXPECT_EQ(tip("/dev/ttyUSB0"), QStringLiteral("CH340 USB-SERIAL"));
}

TEST_F(MainWindowTest, PortListIsAsWideAsItsLongestEntry) {
  // Simulators registered before the window opens: a short name, then a
  // name as long as a simulator's usual one, then one longer than a screen.
  const QString names[] = {QStringLiteral("bench"), QStringLiteral("zvsim-bench-station-four-line-two"),
                           QString(200, QLatin1Char('p'))};
  // Both views are tried, since the service view has a further line whose width the port list
  // could push.
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "main view");
    // Zero means not yet measured; the first name, the short one, sets the widths that the longer
    // ones are held to.
    int width = 0, box = 0, console = 0;
    for (const QString& name : names) {
      SCOPED_TRACE(name.size());
      QTemporaryDir registry;
      // The folder's entry is a link to a device that exists, and the name of the link is what
      // appears in the port list.
      ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), registry.filePath(name)));
      // A window of its own for each list, as at a start of the tool.
      QtShell shell;
      BmpFileLoader images;
      CProductionDlg dlg{shell, images};
      MainWindowOptions options;
      options.service = service;
      options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                    .usbSerialDir = "/nonexistent/zv-qt-test",
                                    .registryDir = registry.path().toStdString(),
                                    .devDir = "/dev",
                                    .byIdDir = ""};
      QtMainWindow window(dlg, shell, options);
      window.show();
      // Lets pending layout work finish before widths are read.
      QApplication::processEvents();
      auto* combo = static_cast<QComboBox*>(window.Control(IDC_PORT));
      ASSERT_GE(combo->findText(registry.filePath(name)), 0);
      // Measured in the list's own font over the full path, folder included, because that is the
      // text of the entry.
      const int needed = combo->view()->fontMetrics().horizontalAdvance(registry.filePath(name));
      EXPECT_GE(combo->view()->minimumWidth(), needed);
      EXPECT_EQ(combo->view()->textElideMode(), Qt::ElideNone);
      // Only the dropped-down list widens: the box, the window and, in the
      // service view, the SCPI line keep the width they have with a short name.
      if (width == 0) {
        width = window.width();
        box = combo->width();
        console = window.Control(IDC_CONSOLE)->width();
        continue;
      }
      EXPECT_EQ(window.width(), width);
      EXPECT_EQ(combo->width(), box);
      if (service) {
        EXPECT_EQ(window.Control(IDC_CONSOLE)->width(), console);
      }
      // A simulator started while the window is open does not widen it either.
      const int natural = window.sizeHint().width();
      // Added through the model while the window is open, with a path longer than the name alone;
      // for the third name that is over 200 characters.
      dlg.Window().AddString(IDC_PORT, "/run/user/1000/zv-ports/" + name.toStdString() + "-2");
      QApplication::processEvents();
      EXPECT_EQ(window.sizeHint().width(), natural);
      EXPECT_EQ(window.width(), width);
      EXPECT_EQ(combo->width(), box);
    }
  }
}

TEST_F(MainWindowTest, OnlyTheNewestLogLineIsSelected) {
  Start(false);
  auto* log = static_cast<QListWidget*>(window->Control(IDC_LOG));
  for (int i = 0; i < 10; ++i) dlg.AddLog("第" + std::to_string(i) + "行");
  ASSERT_EQ(log->count(), 10);
  const QList<QListWidgetItem*> selected = log->selectedItems();
  ASSERT_EQ(selected.size(), 1);
  // Ten lines give rows 0 to 9, so the newest is row 9, and the selection has moved on with each
  // line added.
  EXPECT_EQ(selected.front(), log->item(9));
  // The operator's own picks stay theirs until the next line comes.
  log->item(2)->setSelected(true);
  EXPECT_EQ(log->selectedItems().size(), 2);
  dlg.AddLog("第10行");
  ASSERT_EQ(log->selectedItems().size(), 1);
  EXPECT_EQ(log->selectedItems().front(), log->item(10));
}

TEST_F(MainWindowTest, StationAndRecordAreInTheMenuBar) {
  Start(false);
  QMenuBar* bar = window->MenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  QStringList entries;
  // Goes one level down from the bar and relies on each entry there being a menu. Separators are
  // left out of the names.
  for (QAction* menu : bar->actions())
    for (QAction* a : menu->menu()->actions())
      if (!a->isSeparator()) entries << a->text();
  EXPECT_TRUE(entries.contains(QStringLiteral("工位模式…"))) << entries.join(',').toStdString();
  EXPECT_TRUE(entries.contains(QStringLiteral("生产记录…"))) << entries.join(',').toStdString();
}

TEST_F(MainWindowTest, LogFollowsTheModel) {
  Start(false);
  auto* log = static_cast<QListWidget*>(window->Control(IDC_LOG));
  dlg.AddLog("串口打开失败");
  dlg.AddLog("仪器已连接");
  ASSERT_EQ(log->count(), 2);
  EXPECT_EQ(log->item(1)->text(), QStringLiteral("仪器已连接"));
  // The current row moves with the newest line, which keeps it in view.
  EXPECT_EQ(log->currentRow(), 1);
  static_cast<QPushButton*>(window->Control(IDC_CLEAR))->click();
  EXPECT_EQ(log->count(), 0);
  // After clearing, rows count from 0 again on both sides; an index carried over from before would
  // miss this line.
  dlg.AddLog("x");
  EXPECT_EQ(log->item(0)->text(), QStringLiteral("x"));
}

TEST_F(MainWindowTest, AboutBoxOpensFromTheContextMenu) {
  Start(false);
  const QList<QAction*> actions = window->ContextMenu()->actions();
  // Fatal when there are fewer than two entries, because the separator is looked up at size - 2.
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(actions.back(), window->AboutAction());
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(window->AboutAction()->text(), QStringLiteral("关于 ZV20生产工具(&A)..."));

  QString title;
  QStringList labels;
  bool iconShown = false;
  // Queued before the trigger, which blocks while the box is open. Capturing by reference works
  // because the box is closed, and the callback done, before these locals go.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    for (QLabel* l : box->findChildren<QLabel*>()) {
      if (!l->text().isEmpty()) labels << l->text();
      if (!l->pixmap().isNull()) iconShown = true;
    }
    // Pressing the button is what lets trigger return; without it the test would hang in the box's
    // loop.
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("确定")) b->click();
  });
  window->AboutAction()->trigger();  // returns when the box is closed

  EXPECT_EQ(title, QStringLiteral("关于 ZV20生产工具"));
  // The build's version in the template's form.
  EXPECT_EQ(labels.filter(QRegularExpression(QStringLiteral("^ZV20生产工具 1\\.1\\.\\d+ 版$"))).size(), 1)
      << labels.join(',').toStdString();
  EXPECT_TRUE(iconShown);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, WindowClosesByEscapeCloseBoxAndCancelButNotByEnter) {
  const struct {
    const char* route;
    bool closes;
  } cases[] = {{"enter", false}, {"escape", true}, {"close box", true}, {"取消", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    // The old window goes before Start makes its successor, and each route begins with a freshly
    // shown one.
    window.reset();
    Start(false);
    const std::string route = c.route;
    // Enter goes to the port field, where it confirms a typed name; it must not travel on to a
    // button that closes the window.
    if (route == "enter") Key(static_cast<QComboBox*>(window->Control(IDC_PORT))->lineEdit(), Qt::Key_Return);
    if (route == "escape") Key(window.get(), Qt::Key_Escape);
    if (route == "close box") window->close();
    if (route == "取消") static_cast<QPushButton*>(window->Control(IDCANCEL))->click();
    // Closing is judged by visibility: the object itself stays alive, owned by the fixture, until
    // the next reset.
    EXPECT_EQ(window->isVisible(), !c.closes);
  }
}

}  // namespace

// What the settings found reaches an operator who never sees standard
// error: the machine names the line's server, the user's file another,
// and the window's log says the user's is not used.
TEST_F(MainWindowTest, TheLogSaysAUserSettingTheMachinesOverrides) {
  QTemporaryDir root, user;
  ASSERT_TRUE(root.isValid() && user.isValid());
  const std::string r = root.path().toStdString(), u = user.path().toStdString();
  QDir().mkpath(root.filePath(QStringLiteral("etc/zvtool")));
  QDir().mkpath(user.filePath(QStringLiteral("zvtool")));
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before
  // the settings are read.
  std::ofstream(r + "/etc/zvtool/zvtool.conf") << "records=postgresql://zv@line/prod\n";
  std::ofstream(u + "/zvtool/zvtool.conf") << "records=postgresql://me@mine/x\n";
  const QByteArray oldRoot = qgetenv("ZV_MACHINE_ROOT"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("ZV_MACHINE_ROOT", root.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", user.path().toUtf8());
  const records::LayeredSettings read = records::LoadLayeredSettings();
  qputenv("ZV_MACHINE_ROOT", oldRoot);
  qputenv("XDG_CONFIG_HOME", oldConfig);

  // Given before Start, so the notes are already in the log when the test first looks at it.
  dlg.SetStartLines(SettingsNoteLines(read.notes));
  Start(false);
  const std::vector<std::string> lines = Model().Items(IDC_LOG);
  ASSERT_FALSE(lines.empty());
  // The message names the user's file as the one not used and then the machine's file as the one
  // that decides.
  EXPECT_EQ(lines.front(), "设置 records= 在 " + u + "/zvtool/zvtool.conf 中不用：" + r +
                               "/etc/zvtool/zvtool.conf 已为本机所有用户设定");
  // The note must reach the list on screen as well, as its first row and with the same text as in
  // the model.
  auto* log = static_cast<QListWidget*>(window->Control(IDC_LOG));
  ASSERT_GE(log->count(), 1);
  EXPECT_EQ(log->item(0)->text().toStdString(), lines.front());
}

// A setting that stops the tool is said in a box before it ends, with the
// main window's title.
TEST(StartErrorTest, AWrongSettingIsShownInABox) {
  QString title, shown;
  // Uses the application made by the test environment. ShowStartError blocks until its box is
  // closed, so the callback that reads and closes it is queued first.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    shown = box->text();
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("确定")) b->click();
  });
  int argc = 1;
  // argv holds pointers to writable characters and ends with a null pointer, as main receives it,
  // hence the array instead of a literal.
  char name[] = "zvtool";
  char* argv[] = {name, nullptr};
  ShowStartError(argc, argv, "records= in /x/zvtool.conf: 'mysql://zv:***@db/line' is not a postgresql:// URL");
  EXPECT_EQ(title, QStringLiteral("ZV40测试工具"));
  // The box puts a heading line before the message and leaves the message itself unchanged, the
  // masked password included.
  EXPECT_EQ(shown, QStringLiteral("设置有误，工具无法启动：\nrecords= in /x/zvtool.conf: 'mysql://zv:***@db/line' is "
                                  "not a postgresql:// URL"));
}
