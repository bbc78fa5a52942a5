// The window as an operator meets it: it fits a laptop screen in both
// views, every caption fits its control, Enter presses what has the focus,
// Tab follows the layout and the log can be copied from.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "res/Resource.h"
#include "support/QtPump.h"
#include "ui/qt/QtFrontEnd.h"
#include "ui/qt/QtMainWindow.h"

using namespace zv;
using namespace zv::res;
using zvtest::PumpUntil;

namespace {

// sendEvent delivers synchronously, so whatever the key causes has happened by the time Key
// returns. The release goes to the same widget as the press even if the press moved the focus, as
// Tab does, so `w` must outlive the press.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

// Text typed as the keyboard sends it, one character at a time.
void Type(QWidget* w, const QString& text) {
  // The key code is 0 because an edit field inserts the event's text, not its code. No release is
  // sent, and the field gets one event per character, so anything that reacts to typing runs at
  // each step.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// The names the chooser lists in the folder it shows.
QStringList Listed(QAbstractItemView* view) {
  QStringList names;
  // Rows are counted under the view's root index, which is the folder on show. An entry the model
  // has not read yet is simply absent, so callers pump events until the list is complete.
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
    names << model->index(row, 0, view->rootIndex()).data().toString();
  // The sort is case-sensitive, so capitals come first: "ZV40small.hex" stands before "logo.BMP".
  // Expected lists must be written in that order.
  names.sort();
  return names;
}

// Fixture that puts a real window over a real dialog object. The dialog lives for the whole test
// while Start replaces the window, so log lines and control states set through `dlg` carry over
// from one Start to the next.
class WindowFit : public ::testing::Test {
 protected:
  void Start(bool service) {
    // The old window goes before the new one is built, so two windows are never attached to the
    // same dialog at once.
    window.reset();
    MainWindowOptions options;
    options.service = service;
    // The port directories do not exist, so the adapters plugged into the machine running the test
    // cannot change the port list or which buttons are enabled.
    options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                  .usbSerialDir = "/nonexistent/zv-qt-test",
                                  .registryDir = "/nonexistent/zv-qt-test",
                                  .devDir = "/dev",
                                  .byIdDir = ""};
    window = std::make_unique<QtMainWindow>(dlg, shell, options);
    window->show();
    // Lets the show and layout events run, since sizes and positions read before that are not the
    // final ones.
    QApplication::processEvents();
  }
  // The id of the control that holds the focus, -1 for none of ours.
  int FocusedId() const {
    QWidget* f = window->focusWidget();
    // The ancestor test covers composite controls: in an editable combo box the inner line edit
    // holds the focus, yet the combo's id is the answer. Ids without a widget are skipped.
    for (int id : dlg.Window().Ids())
      if (QWidget* w = window->Control(id); w && (w == f || w->isAncestorOf(f))) return id;
    return f == window->TabBar() ? IDC_TAB : -1;
  }

  // Order matters: `dlg` refers to `shell` and `images`, and `window` refers to `dlg` and `shell`.
  // Members are destroyed in reverse, so the window goes first and each object outlives its users.
  QtShell shell;
  BmpFileLoader images;
  CProductionDlg dlg{shell, images};
  std::unique_ptr<QtMainWindow> window;
};

// What does not fit, as "class 'caption'"; empty when everything fits.
std::vector<std::string> Clipped(QWidget* root) {
  std::vector<std::string> out;
  auto name = [](QWidget* w, const QString& text) {
    return std::string(w->metaObject()->className()) + " '" + text.toStdString() + "'";
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Widgets on hidden pages have no meaningful size yet, so they are passed over. A caller that
    // wants all pages checked has to bring each one to the front first.
    if (!w->isVisible()) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
      if (b->width() < b->sizeHint().width() || b->height() < b->sizeHint().height()) out.push_back(name(w, b->text()));
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
      // A wrapped label may be narrower than its text on one line, so what counts is the height it
      // needs at its present width. An unwrapped label has to fit its hint both ways.
      const bool fits = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                      : l->sizeHint().width() <= l->width() && l->sizeHint().height() <= l->height();
      if (!fits) out.push_back(name(w, l->text()));
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      // A group box's minimum width includes its title, so a narrower box would cut the title off.
      if (g->width() < g->minimumSizeHint().width()) out.push_back(name(w, g->title()));
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
      // Tabs are painted by the bar and are not child widgets, so they are measured by rectangle:
      // too narrow for the text, or pushed past the edge. In a bar 300 wide, a tab ending at 299
      // passes and one ending at 320 is reported.
      for (int i = 0; i < t->count(); ++i)
        if (t->tabRect(i).width() < t->fontMetrics().horizontalAdvance(t->tabText(i)) ||
            t->tabRect(i).right() > t->width())
          out.push_back(name(w, t->tabText(i)));
    }
  }
  return out;
}

TEST_F(WindowFit, EveryCaptionFitsItsControlOnEveryPage) {
  Start(true);
  // No instrument is connected in this test, so it enables the tab control itself before selecting
  // pages.
  dlg.Window().Enable(IDC_TAB, true);
  for (int tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(dlg.Window().UserSelect(IDC_TAB, tab));
    QApplication::processEvents();
    ASSERT_TRUE(window->PageWidget(tab)->isVisible());
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // captions that do not fit.
    EXPECT_EQ(Clipped(window.get()), std::vector<std::string>{});
  }
  // The smallest the window can be made keeps every caption whole, too.
  window->resize(window->minimumSizeHint());
  QApplication::processEvents();
  EXPECT_EQ(Clipped(window.get()), std::vector<std::string>{});
}

TEST_F(WindowFit, FitsALaptopScreenInBothViewsAndTheLogTakesTheSlack) {
  const QRect laptop(0, 0, 1366, 768);
  for (bool service : {false, true}) {
    SCOPED_TRACE(service ? "service view" : "main view");
    Start(service);
    // Title bar and a task bar included.
    const QSize least = window->minimumSizeHint();
    EXPECT_LE(least.width(), 1366);
    // 32 and 48 stand for the title bar and the task bar, which leaves 768 - 80 = 688 pixels for
    // the window's own content.
    EXPECT_LE(least.height() + 32 + 48, 768);
    const QSize opening = OpeningSize(window->sizeHint(), least, laptop, laptop);
    EXPECT_LE(opening.width(), 1366);
    EXPECT_LE(opening.height() + 32 + 48, 768);
    // With room to spare the window opens at its preferred size, raised to the minimum in each
    // direction on its own: a hint of 900x600 with a minimum of 950x500 would give 950x600.
    EXPECT_EQ(OpeningSize(window->sizeHint(), least, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)),
              window->sizeHint().expandedTo(least));

    window->resize(opening);
    QApplication::processEvents();
    // Fetched after Start, because each round builds a new window and pointers into the old one
    // are dead.
    auto* log = window->Control(IDC_LOG);
    const QSize before = log->size();
    window->resize(opening + QSize(100, 120));
    QApplication::processEvents();
    // Exact on purpose: if another row could stretch as well, the log would get less than the full
    // 120 pixels. For the width it is enough that the log grows.
    EXPECT_EQ(log->height(), before.height() + 120);
    EXPECT_GT(log->width(), before.width());
  }
}

TEST_F(WindowFit, MainViewIsOneColumnWithoutHoles) {
  Start(false);
  QWidget* column = window->Control(IDC_LOG)->parentWidget();
  ASSERT_NE(column, window.get()) << "the log stands in its frame";
  // No empty right half: the column's frame spans the window but for its margins.
  EXPECT_LE(window->width() - column->geometry().right(), 16);
  std::vector<QRect> shown;
  // Direct children only: a geometry is relative to the widget's parent, so deeper widgets would
  // be in other coordinates and could not be compared with these.
  for (QWidget* w : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown.push_back(w->geometry());
  std::sort(shown.begin(), shown.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
  // Keeps the loop below from passing on a column that shows next to nothing.
  ASSERT_GE(shown.size(), 5u);
  int bottom = shown.front().bottom();
  for (const QRect& r : shown) {
    EXPECT_LE(r.top() - bottom, 12) << "a hole above y=" << r.top();
    // The lowest edge so far is kept because widgets can stand side by side. With neighbours
    // ending at 100 and 60, a next row at 108 leaves a gap of 8, not 48.
    bottom = std::max(bottom, r.bottom());
  }
}

TEST_F(WindowFit, EnterPressesTheFocusedButtonAndSendsTheConsoleLine) {
  Start(true);
  dlg.AddLog("串口打开失败");
  auto* clear = window->Control(IDC_CLEAR);
  clear->setFocus();
  Key(clear, Qt::Key_Return);
  EXPECT_EQ(dlg.Window().Count(IDC_LOG), 0);
  dlg.AddLog("x");
  Key(clear, Qt::Key_Enter);
  EXPECT_EQ(dlg.Window().Count(IDC_LOG), 0) << "the keypad's Enter too";

  // The console line: Enter does what "发送" does (here: nothing connected).
  auto* console = static_cast<QLineEdit*>(window->Control(IDC_CONSOLE));
  console->setFocus();
  console->setText(QStringLiteral("*IDN?"));
  // The widget and the dialog's model are each given the line, so the test does not depend on how
  // a programmatic setText reaches the model.
  dlg.Window().UserType(IDC_CONSOLE, "*IDN?");
  Key(console, Qt::Key_Return);
  // The log was emptied by the button above, so the whole list can be compared and a second line,
  // from Enter acting twice, would show.
  EXPECT_EQ(dlg.Window().Items(IDC_LOG), std::vector<std::string>{"设备未连接，请先连接设备"});

  // Elsewhere Enter does nothing, and the window stays.
  auto* middle = window->Control(IDC_SERIAL_MIDDLE);
  middle->setFocus();
  Key(middle, Qt::Key_Return);
  // Still the one line from the console. A default button answering Enter here would have cleared
  // the log, added to it or closed the window.
  EXPECT_EQ(dlg.Window().Count(IDC_LOG), 1);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowFit, TabFollowsTheLayoutAndTheFocusFrameShows) {
  // Each chain is the expected order from the port box until Tab comes back to it. Tab passes over
  // disabled controls, so the lists depend on the disconnected state that Start leaves.
  const struct {
    bool service;
    std::vector<int> chain;
  } cases[] = {
      // Disconnected, with no port list read: "连接" enabled, "程序下载" not.
      {false, {IDC_PORT, IDC_CONNECT, IDC_REFRESH, IDC_OPEN_FIRMWARE, IDC_LOG, IDC_CLEAR, IDCANCEL}},
      {true,
       {IDC_PORT,
        IDC_CONNECT,
        IDC_REFRESH,
        1004,
        1005,
        1006,
        1007,
        1008,
        1009,
        IDC_SERIAL_MIDDLE,
        IDC_SERIAL_UNIT,
        IDC_NEXT_UNIT,
        IDC_OPEN_IMAGE,
        IDC_IMAGE_CANCEL,
        IDC_OPEN_FIRMWARE,
        IDC_FIRMWARE_CANCEL,
        IDC_LOG,
        IDC_CLEAR,
        IDOK,
        IDCANCEL,
        IDC_CONSOLE,
        IDC_SEND}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    Start(c.service);
    window->activateWindow();
    // Focus given with the mouse reason normally leaves the focus frame off, so this is the case
    // in which the window has to keep it on.
    window->Control(IDC_PORT)->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(window->testAttribute(Qt::WA_KeyboardFocusChange)) << "focus frame hidden after a click";
    std::vector<int> chain{FocusedId()};
    // The bound ends the walk if Tab never returns to the port box. For the first case, six
    // presses add six ids to the starting one and the seventh wraps round and breaks; two spare
    // presses let extra stops appear in the failure.
    for (std::size_t i = 0; i < c.chain.size() + 2; ++i) {
      Key(window->focusWidget(), Qt::Key_Tab);
      if (FocusedId() == IDC_PORT) break;
      chain.push_back(FocusedId());
    }
    EXPECT_EQ(chain, c.chain);
  }
}

TEST_F(WindowFit, LogLinesCanBeSelectedAndCopied) {
  Start(false);
  auto* log = static_cast<QListWidget*>(window->Control(IDC_LOG));
  dlg.AddLog("仪器已连接");
  dlg.AddLog("Rexecu success\n");
  dlg.AddLog("  a  b  ");
  ASSERT_EQ(log->count(), 3);
  EXPECT_EQ(log->item(1)->text(), QStringLiteral("Rexecu success")) << "no empty second line";
  EXPECT_EQ(log->item(2)->text(), QStringLiteral("  a  b  "));
  EXPECT_EQ(dlg.Window().Items(IDC_LOG)[1], "Rexecu success\n") << "the model keeps the line as given";

  // Selected last line first, so the copied text proves that lines are joined in list order and
  // not in the order of selection.
  log->item(2)->setSelected(true);
  log->item(0)->setSelected(true);
  log->item(1)->setSelected(false);
  // Emptied first, so text left from an earlier copy cannot satisfy the check.
  QApplication::clipboard()->clear();
  Key(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("仪器已连接\n  a  b  "));

  log->selectAll();
  QApplication::clipboard()->clear();
  window->CopyAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("仪器已连接\nRexecu success\n  a  b  "));
}

TEST_F(WindowFit, FileChooserSpeaksChineseAndStartsInTheLastFolder) {
  ASSERT_TRUE(LoadChineseTranslation()) << "qt6-translations-l10n missing";
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("ZV40a.hex"));
  std::ofstream(file.toStdString()) << ":00000001FF\n";
  Start(false);
  const FileDialogSpec spec{".hex", "ZV40*.hex", "HEX文件", "*.HEX"};

  QStringList buttons;
  // Queued before ChooseFile because that call blocks in the dialog's own event loop, where the
  // timer then fires. Capturing locals by reference works since this frame waits meanwhile. An
  // ASSERT in the lambda leaves the lambda, not the test.
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    for (QAbstractButton* b : chooser->findChild<QDialogButtonBox*>()->buttons()) buttons << b->text();
    chooser->selectFile(file);
    chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
  });
  EXPECT_EQ(shell.ChooseFile(spec), file.toStdString());
  EXPECT_TRUE(buttons.contains(QStringLiteral("取消"))) << buttons.join(',').toStdString();

  // The next chooser, also in a later run, starts where the last file was.
  QString startedIn;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    startedIn = chooser->directory().absolutePath();
    chooser->reject();
  });
  // A fresh shell has no memory of the first choice, so the folder can only come from the saved
  // settings.
  QtShell later;
  EXPECT_EQ(later.ChooseFile(spec), std::nullopt);
  EXPECT_EQ(startedIn, QDir(folder.path()).absolutePath());
}

// Latin letters in `text`. A key's letter after its caption ("打开(&O)")
// is how Chinese captions name their shortcut, not English.
bool HasLatin(QString text) {
  // Only one capital in the form "(&O)" is removed: "打开(&O)" leaves no Latin letter, while
  // "Open(&O)" still leaves "Open". Digits do not count, so "537 千字节" passes and "537 KB" does
  // not.
  text.remove(QRegularExpression(QStringLiteral("\\(&[A-Z]\\)")));
  for (QChar c : text)
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
      return true;
  return false;
}

TEST_F(WindowFit, FileChooserHasNoEnglishAndNoDoubledPattern) {
  ASSERT_TRUE(LoadChineseTranslation()) << "qt6-translations-l10n missing";
  QTemporaryDir folder;
  QDir(folder.path()).mkdir(QStringLiteral("sub"));
  std::ofstream(folder.filePath(QStringLiteral("ZV40a.hex")).toStdString()) << ":00000001FF\n";
  // "537 千字节", "纯文本文档": the widest of their columns' texts.
  std::ofstream(folder.filePath(QStringLiteral("notes.txt")).toStdString()) << std::string(550'000, 'x');
  // Written before the chooser opens, since it takes its starting folder from this setting.
  QSettings(QStringLiteral("zvtool"), QStringLiteral("zvtool"))
      .setValue(QStringLiteral("chooser/folder"), folder.path());
  Start(false);

  QStringList latin, filters, clipped;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(chooser, nullptr);
    chooser->setViewMode(QFileDialog::Detail);
    chooser->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // Collected before the name filter is replaced below, which would overwrite the entries the
    // shell put in the box.
    for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
    // Every kind of entry in the list: a folder, a HEX file, a text file.
    chooser->setNameFilter(QStringLiteral("全部 (*)"));
    // The folder's entries are read on a thread of their own.
    auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    // Three entries: the folder "sub", the HEX file and the text file. Checking earlier could miss
    // a row and pass without having looked at its texts.
    ASSERT_TRUE(PumpUntil([&] { return view->model()->rowCount(view->rootIndex()) == 3; }, std::chrono::seconds(10)))
        << view->model()->rowCount(view->rootIndex());
    QApplication::processEvents();
    auto note = [&](const char* where, const QString& text) {
      if (HasLatin(text)) latin << QString::fromUtf8(where) + QStringLiteral(": ") + text;
    };
    for (QWidget* w : chooser->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      if (auto* l = qobject_cast<QLabel*>(w)) note("label", l->text());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        note("button", b->text());
        note("tooltip", b->toolTip());
      }
    }
    QAbstractItemModel* model = view->model();
    for (int col = 0; col < model->columnCount(view->rootIndex()); ++col)
      note("header", model->headerData(col, Qt::Horizontal).toString());
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
      for (int col = 1; col < model->columnCount(view->rootIndex()); ++col) {  // column 0: the names
        const QModelIndex cell = model->index(row, col, view->rootIndex());
        note("column", cell.data().toString());
        // Whole, and in sight without scrolling, at the chooser's first size.
        const QRect at = view->visualRect(cell);
        // A cell narrower than its hint is shown shortened. right() is the last pixel inside the
        // cell, so in a viewport 600 wide 599 is still in sight and 600 is not.
        if (at.width() < view->sizeHintForIndex(cell).width() || at.right() >= view->viewport()->width())
          clipped << cell.data().toString();
      }
    chooser->reject();
  });
  // The description already carries its pattern and a trailing space. The chooser has to show it
  // trimmed and with the pattern once, as the single entry compared below.
  shell.ChooseFile({"HEX", "ZV40*.hex", "Executable Files (*.hex) ", "*.HEX"});
  EXPECT_EQ(latin.join(QLatin1Char('\n')).toStdString(), "");
  EXPECT_EQ(clipped.join(QLatin1Char('\n')).toStdString(), "");
  EXPECT_EQ(filters.join(QLatin1Char('\n')).toStdString(), "Executable Files (*.hex)");
}

// What Enter does with a name typed in the chooser's name field, on a file
// system where names are case-sensitive.
TEST_F(WindowFit, FileChooserTakesTypedNamesAndPatterns) {
  QTemporaryDir folder;
  const QDir top(folder.path());
  top.mkdir(QStringLiteral("sub"));
  for (const char* name :
       {"ZV40small.hex", "ZV40big.HEX", "logo.BMP", "notes.txt", "sub/ZV40sub.Hex", "sub/readme.txt"})
    std::ofstream(top.filePath(QString::fromUtf8(name)).toStdString()) << "x\n";
  Start(false);
  const QString sub = top.filePath(QStringLiteral("sub"));
  // In the order Listed sorts, capitals first, because the two lists are compared as they stand.
  const QStringList everything{QStringLiteral("ZV40big.HEX"), QStringLiteral("ZV40small.hex"),
                               QStringLiteral("logo.BMP"), QStringLiteral("notes.txt"), QStringLiteral("sub")};
  const struct {
    const char* typed;
    const FileDialogSpec& spec;
    QString chosen;   // empty: the chooser stays open
    QString missing;  // the file name the warning names, if one comes
    QString folder;   // where the chooser stays open
    QStringList listed;
  } cases[] = {
      // Without extension: the default one in the folder's case, else as written.
      {"ZV40small", kFirmwareChooser, top.filePath(QStringLiteral("ZV40small.hex")), {}, {}, {}},
      {"ZV40big", kFirmwareChooser, top.filePath(QStringLiteral("ZV40big.HEX")), {}, {}, {}},
      {"logo", kPictureChooser, top.filePath(QStringLiteral("logo.BMP")), {}, {}, {}},
      {"zv40small", kFirmwareChooser, {}, QStringLiteral("zv40small.HEX"), top.path(), {}},
      // A folder's name goes into the folder, under the tool's filter.
      {"sub", kFirmwareChooser, {}, {}, sub, {QStringLiteral("ZV40sub.Hex")}},
      // A pattern filters the list.
      {"*", kFirmwareChooser, {}, {}, top.path(), everything},
      {"*.txt", kFirmwareChooser, {}, {}, top.path(), {QStringLiteral("notes.txt"), QStringLiteral("sub")}},
      {"sub/*.TXT", kFirmwareChooser, {}, {}, sub, {QStringLiteral("readme.txt")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Set anew for each case, because a file chosen in an earlier one changes the remembered
    // folder.
    QSettings(QStringLiteral("zvtool"), QStringLiteral("zvtool"))
        .setValue(QStringLiteral("chooser/folder"), folder.path());
    bool open = false;
    QString missing, in;
    QStringList listed;
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->clear();
      Type(name, QString::fromUtf8(c.typed));
      // Read before Enter is sent, since Enter may close the chooser.
      open = chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled();
      // The warning, if Enter brings one, is modal over the chooser.
      QTimer::singleShot(0, chooser, [&] {
        // This has to be queued before the key is sent: a warning runs its own event loop inside
        // Key, which would not return until the box is answered. If no warning comes, the active
        // dialog is the chooser, the cast gives null and `missing` stays empty.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          missing = box->text().section(QLatin1Char('\n'), 0, 0);
          box->accept();
        }
      });
      Key(name, Qt::Key_Return);
      // A hidden chooser means that Enter accepted the name, so there is no folder or list left to
      // examine.
      if (!chooser->isVisible()) return;
      in = chooser->directory().absolutePath();
      // The folder's entries are read on a thread of their own.
      auto* view = chooser->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      ASSERT_NE(view, nullptr);
      // The result is not checked here: if the wait runs out, the comparison after ChooseFile
      // fails and prints what was listed instead.
      if (!c.listed.isEmpty()) PumpUntil([&] { return Listed(view) == c.listed; }, std::chrono::seconds(10));
      QApplication::processEvents();
      listed = Listed(view);
      chooser->reject();
    });
    const std::optional<std::string> chosen = shell.ChooseFile(c.spec);
    // A cancelled chooser gives no value, which is folded into the empty string that marks the
    // rows where it stays open.
    EXPECT_EQ(chosen.value_or(""), c.chosen.toStdString());
    EXPECT_EQ(missing.toStdString(), c.missing.toStdString());
    EXPECT_EQ(open, c.missing.isEmpty()) << "the Open button does what Enter does";
    if (c.chosen.isEmpty()) {
      EXPECT_EQ(in.toStdString(), c.folder.toStdString());
      if (!c.listed.isEmpty()) {
        EXPECT_EQ(listed.join(QLatin1Char(',')).toStdString(), c.listed.join(QLatin1Char(',')).toStdString());
      }
    }
  }
}

TEST_F(WindowFit, ServiceViewRowsKeepTheirPlaceFromTheFirstPaint) {
  Start(true);
  dlg.Window().Enable(IDC_TAB, true);
  // Positions are taken in window coordinates, so they stay comparable whatever parent a control
  // has.
  auto where = [&](int id) { return window->Control(id)->mapTo(window.get(), QPoint(0, 0)); };
  const std::vector<int> ids{IDC_CONSOLE, IDC_SEND, IDC_HINT1, IDC_HINT2, IDC_LOG};
  std::vector<QPoint> first;
  // Recorded before any page change, so a layout that settles only after the first switch shows up
  // as a move.
  for (int id : ids) first.push_back(where(id));
  const QSize size = window->size();
  // Page 0 comes last, so the round also covers returning to the page the window opened with.
  for (int tab : {1, 2, 3, 0}) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(dlg.Window().UserSelect(IDC_TAB, tab));
    QApplication::processEvents();
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(where(ids[i]), first[i]) << ids[i];
    EXPECT_EQ(window->size(), size);
  }
}

}  // namespace
