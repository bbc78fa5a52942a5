#include "ui/qt/QtMainWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/BuildVersion.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "texts/RecordText.h"
#include "texts/TestText.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/Icon.h"
#include "ui/qt/RecordsWindow.h"
#include "ui/qt/StationWindow.h"
#include "ui/qt/ToneColour.h"

namespace zv {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Swallows the operator's input while the window waits on the instrument.
// Qt's own exclusion only holds such input back until the wait is over: a
// click made during a 5 s silence would then open a chooser or close the
// window long after the operator gave up on it.
class InputDropper final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::TabletMove:
      case QEvent::Drop: return true;
      default: return false;
    }
  }
};

}  // namespace

// --- QtShell ---

QtShell::QtShell() : wake_(std::make_unique<QSocketNotifier>(posted_.Fd(), QSocketNotifier::Read)) {
  QObject::connect(wake_.get(), &QSocketNotifier::activated, wake_.get(), [this] { Deliver(); });
}

QtShell::~QtShell() = default;

void QtShell::SetTarget(CProductionDlg* target) {
  if (target != target_) posted_.Clear();
  target_ = target;
}

void QtShell::Post(unsigned msg, std::intptr_t wparam) {
  posted_.Post([this, msg, wparam] {
    if (target_) target_->OnMessage(msg, wparam);
  });
}

void QtShell::Deliver() {
  // In posting order; one at a time, since a handler may take a while.
  // While an exchange runs they wait (RunBlocking turns the wake-up off).
  while (!blocking_) {
    UiQueue::Task message = posted_.Take();
    if (!message) return;
    message();
    if (messageWatcher_) messageWatcher_();
    // A transfer that ended while the close question was open leaves
    // nothing to ask about; the window stays.
    if (question_ && target_ && !target_->TransferRunning()) question_->reject();
  }
}

std::optional<std::string> QtShell::ChooseFile(const FileDialogSpec& spec) { return ChooseFileOver(window_, spec); }

void QtShell::RunAboutBox() {
  AboutBox box(window_);
  box.exec();
}

void QtShell::EndDialog(int result) {
  if (window_) window_->done(result);
}

namespace {

// A question over `window` with 确定 and 取消, 取消 the default: Enter and
// Escape both answer no.
bool Ask(QWidget* window, const std::string& question, QPointer<QDialog>* open = nullptr) {
  QMessageBox box(QMessageBox::Question, window ? window->windowTitle() : QString(), QString::fromStdString(question),
                  QMessageBox::Ok | QMessageBox::Cancel, window);
  box.button(QMessageBox::Ok)->setText(Q(res::String(res::IDS_OK)));
  box.button(QMessageBox::Cancel)->setText(Q(res::String(res::IDS_CANCEL)));
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  if (open) *open = &box;
  const bool yes = box.exec() == QMessageBox::Ok;
  if (open) *open = nullptr;
  return yes;
}

}  // namespace

bool QtShell::Confirm(const std::string& question) {
  // The close question: a transfer that ends meanwhile takes it away.
  return Ask(window_, question, &question_);
}

bool QtShell::ConfirmRework(const std::string& question) { return Ask(window_, question); }

std::optional<bool> QtShell::AskPassFail(const std::string& question) {
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(text::kPromptTitle), QString::fromStdString(question),
                  QMessageBox::NoButton, window_);
  QPushButton* pass = box.addButton(QString::fromUtf8(text::kPromptPass), QMessageBox::AcceptRole);
  QPushButton* fail = box.addButton(QString::fromUtf8(text::kPromptFail), QMessageBox::RejectRole);
  // Neither is the default: an Enter meant for the log answers nothing.
  pass->setAutoDefault(false);
  fail->setAutoDefault(false);
  box.exec();
  if (box.clickedButton() == pass) return true;
  if (box.clickedButton() == fail) return false;
  return std::nullopt;
}

void QtShell::RunBlocking(const std::function<void()>& work) {
  if (blocking_ || !QCoreApplication::instance()) {
    work();
    return;
  }
  // The end of the work comes through a UI queue, not Qt's event queue,
  // so the thread checkers see every hand-over (the join does the rest).
  // Its descriptor stays readable until the loop takes the end in: should
  // the work end before exec() starts, exec() still sees it. Without a
  // descriptor to spare, the work runs here and the window waits with it.
  std::optional<UiQueue> doneQueue;
  try {
    doneQueue.emplace();
  } catch (const std::system_error&) {
    work();
    return;
  }
  UiQueue& done = *doneQueue;
  QEventLoop loop;
  QSocketNotifier doneWake(done.Fd(), QSocketNotifier::Read);
  QObject::connect(&doneWake, &QSocketNotifier::activated, &loop, [&done] {
    for (UiQueue::Task& task : done.TakeAll()) task();
  });
  blocking_ = true;
  // Posted messages wait meanwhile; their descriptor stays readable, so
  // its notifier would fire without end.
  wake_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  InputDropper dropper;
  QCoreApplication::instance()->installEventFilter(&dropper);
  if (waitWatcher_) waitWatcher_(true);
  std::thread worker([&work, &done, &loop] {
    work();
    done.Post([&loop] { loop.quit(); });
  });
  loop.exec();
  worker.join();
  doneWake.setEnabled(false);
  QCoreApplication::instance()->removeEventFilter(&dropper);
  QApplication::restoreOverrideCursor();
  blocking_ = false;
  if (waitWatcher_) waitWatcher_(false);
  // What was posted meanwhile comes in from the next turn of the loop.
  wake_->setEnabled(true);
}

// A top-level window as its template says: font, caption and icon; the
// template's size when its controls keep the template's rectangles.
static DialogUnits DressWindow(QDialog* window, const DialogDef& def, Placement placement) {
  window->setFont(DialogFont(def));
  const DialogUnits units = UnitsOf(window->font());
  window->setWindowTitle(Q(def.caption));
  window->setWindowIcon(AppIcon());
  if (placement == Placement::Template) window->setFixedSize(units.X(def.w), units.Y(def.h));
  return units;
}

// --- AboutBox ---

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, kDialogFlags), about_(std::make_unique<res::AboutDialog>(BuildVersion())) {
  const DialogDef& def = about_->Def();
  const DialogUnits units = DressWindow(this, def, Placement::Template);
  model_ = std::make_unique<Dialog>(def);
  model_->On(res::IDOK, Event::Clicked, [this] { accept(); });
  widgets_ = std::make_unique<DialogWidgets>(*model_, this, units, false);
}

AboutBox::~AboutBox() { widgets_.reset(); }

// --- QtMainWindow ---

QtMainWindow::QtMainWindow(CProductionDlg& app, QtShell& shell, const MainWindowOptions& options)
    : QDialog(nullptr, kDialogFlags | Qt::WindowMinimizeButtonHint),
      app_(app),
      shell_(shell),
      portRoots_(options.portRoots),
      listPorts_(options.listPorts),
      stationLink_(options.stationLink) {
  if (!listPorts_) {
    listPorts_ = [roots = portRoots_.value_or(PortRoots{})] { return ListPorts(roots); };
  }
  const DialogDef& def = res::MainDialog();
  const DialogUnits units = DressWindow(this, def, Placement::Layout);

  main_ = std::make_unique<DialogWidgets>(app_.Window(), this, units, options.service, Placement::Layout);
  main_->itemTip = [this](int id, const std::string& item) { return id == res::IDC_PORT ? PortTip(item) : QString(); };
  main_->itemsReset = [this](int id) {
    if (id == res::IDC_PORT) portInfo_.reset();
  };
  HostPages(options.service);
  ChainFocus();

  menu_ = new QMenu(this);
  station_ = menu_->addAction(Q(res::String(res::IDS_OPEN_STATION)));
  connect(station_, &QAction::triggered, this, &QtMainWindow::OpenStation);
  records_ = menu_->addAction(Q(res::String(res::IDS_OPEN_RECORDS)));
  connect(records_, &QAction::triggered, this, &QtMainWindow::OpenRecords);
  // The functional test on the connected unit, from the service view.
  runPlan_ = menu_->addAction(Q(res::String(res::IDS_RUN_TEST_PLAN)));
  runPlan_->setVisible(options.service);
  connect(runPlan_, &QAction::triggered, this, [this] { app_.OnRunTestPlan(); });
  connect(menu_, &QMenu::aboutToShow, this, [this] { runPlan_->setEnabled(app_.CanRunTestPlan()); });
  menu_->addSeparator();
  about_ = menu_->addAction(Q(res::String(res::IDS_ABOUTBOX)));
  connect(about_, &QAction::triggered, this, [this] { app_.OnSysCommand(res::IDM_ABOUTBOX); });
  DressLog();

  BuildMenuBar();
  // What the tool waits for shows below the window, not in the log, whose
  // lines are the outcomes'.
  status_ = new QLabel(this);
  status_->setContentsMargins(4, 0, 4, 2);
  // Who works here, for the record's runs: typed, or a badge scanned into
  // it (its Enter keeps the name and selects it, so the next badge replaces it).
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(4, 0, 4, 2);
  bottom->addWidget(new QLabel(QString::fromUtf8(text::kOperatorLabel), this));
  operator_ = new QLineEdit(this);
  operator_->setMaximumWidth(160);
  operator_->setText(Q(app_.Operator()));
  operator_->setEnabled(app_.GetRecord() != nullptr);
  bottom->addWidget(operator_);
  bottom->addWidget(status_, 1);
  connect(operator_, &QLineEdit::textEdited, this,
          [this](const QString& name) { app_.SetOperator(name.toStdString()); });
  connect(operator_, &QLineEdit::returnPressed, this, [this] {
    app_.SetOperator(operator_->text().toStdString());
    operator_->selectAll();
  });
  if (auto* column = qobject_cast<QBoxLayout*>(layout())) column->addLayout(bottom);
  shell_.SetWaitWatcher([this](bool waiting) { ShowWait(waiting); });
  // A transfer's end takes the time left off the bar.
  shell_.SetMessageWatcher([this] { ShowProgressText(); });

  // Enter in the console line sends it, as "发送" does.
  if (auto* console = qobject_cast<QLineEdit*>(main_->Control(res::IDC_CONSOLE)))
    connect(console, &QLineEdit::returnPressed, this, [this] { app_.Window().UserClick(res::IDC_SEND); });
  if (auto* port = qobject_cast<QComboBox*>(main_->Control(res::IDC_PORT))) {
    // The box keeps the width of a device name: a simulator's path is long,
    // and sized to it the box would widen the whole window, off a laptop's
    // screen and, in the service view, at the SCPI line's cost.
    port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    port->setMinimumContentsLength(12);
    // The full name of every port is readable in the dropped-down list.
    port->view()->setTextElideMode(Qt::ElideNone);
    // A path typed and confirmed with Enter is used as if picked.
    if (QLineEdit* edit = port->lineEdit()) connect(edit, &QLineEdit::returnPressed, this, [this] { UsePortTyped(); });
  }
  main_->itemsChanged = [this](int id) {
    if (id == res::IDC_PORT) WidenPortList();
  };
  main_->positionChanged = [this](int id) {
    if (id == res::IDC_PROGRESS) ShowProgressText();
  };
  if (auto* bar = qobject_cast<QProgressBar*>(main_->Control(res::IDC_PROGRESS))) {
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
  }
  now_ = options.now ? options.now : [] { return std::chrono::steady_clock::now(); };
  // An adapter pulled while the line is idle is noticed within a second,
  // not at the next click.
  portProbe_ = new QTimer(this);
  portProbe_->setInterval(kPortProbeMs);
  connect(portProbe_, &QTimer::timeout, this, [this] {
    if (!shell_.Blocking()) app_.OnPortProbe();
  });
  portProbe_->start();

  // Keys held back for the scanner reader go on when no scan follows.
  scanTimer_ = new QTimer(this);
  scanTimer_->setSingleShot(true);
  connect(scanTimer_, &QTimer::timeout, this, [this] {
    HandOn(scanKeys_.Tick(now_()));
    ArmScanTimer();
  });

  // The focused control always shows its frame, not only after a Tab key:
  // an operator who clicked, then presses Enter, sees what Enter presses.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now || now->window() != this) return;
    setAttribute(Qt::WA_KeyboardFocusChange, true);
    now->update();
  });

  // The station asks before it goes with this window, as its close box asks.
  shell_.SetOwnedCloser([this] { return !stationWindow_ || stationWindow_->close(); });
  shell_.SetWindow(this);
  shell_.SetTarget(&app_);
  if (portRoots_) app_.SetPortRoots(*portRoots_);
  app_.OnInitDialog();
  ShowProgressText();
}

QtMainWindow::~QtMainWindow() {
  shell_.SetWaitWatcher({});
  shell_.SetMessageWatcher({});
  shell_.SetOwnedCloser({});
  shell_.SetTarget(nullptr);
  shell_.SetWindow(nullptr);
  for (Page& p : pages_) p.widgets.reset();
  main_.reset();
}

void QtMainWindow::HostPages(bool service) {
  QWidget* panel = main_->TabPanel(res::IDC_TAB);
  if (!panel) return;
  // The pages' own face ("System") has no counterpart here; they take the
  // window's font.
  const DialogUnits units = UnitsOf(font());
  auto* cell = static_cast<QGridLayout*>(panel->layout());
  for (int i = 0; i < 4; ++i) {
    Page& page = pages_[static_cast<std::size_t>(i)];
    Dialog& model = app_.Page(i);
    page.surface = new QWidget(panel);
    page.widgets = std::make_unique<DialogWidgets>(model, page.surface, units, service, Placement::Layout);
    // Every page keeps its room while hidden: the panel is as large as the
    // largest page, whichever is shown.
    QSizePolicy policy = page.surface->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    page.surface->setSizePolicy(policy);
    cell->addWidget(page.surface, 0, 0);
    QWidget* surface = page.surface;
    page.widgets->dialogShown = [surface](bool shown) { surface->setVisible(shown); };
    surface->setVisible(model.Visible());
  }
}

void QtMainWindow::ChainFocus() {
  // Tab moves through the controls as they are read: the window's rows, and
  // after the tab bar the controls of the pages (only the shown page's are
  // reachable).
  std::vector<QWidget*> chain;
  QTabBar* bar = TabBar();
  for (QWidget* w : main_->FocusOrder()) {
    chain.push_back(w);
    if (w != bar) continue;
    for (const Page& page : pages_)
      if (page.widgets) chain.insert(chain.end(), page.widgets->FocusOrder().begin(), page.widgets->FocusOrder().end());
  }
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void QtMainWindow::FitToScreen() {
  // Widgets that changed before the window first showed (tabs, port names)
  // tell their layouts only now; settle them, innermost first.
  for (int round = 0; round < 4; ++round) {
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layout()) layout()->activate();
  }
  QSize size = sizeHint().expandedTo(minimumSizeHint());
  if (const QScreen* screen = window()->screen())
    size = OpeningSize(sizeHint(), minimumSizeHint(), screen->geometry(), screen->availableGeometry());
  resize(size);
}

QSize OpeningSize(QSize natural, QSize minimum, const QRect& screen, const QRect& available) {
  const int height = std::min(available.height(), screen.height() - kTaskBarAllowance) - kTitleBarAllowance;
  return natural.boundedTo(QSize(available.width(), height)).expandedTo(minimum);
}

void QtMainWindow::DressLog() {
  auto* log = static_cast<QListWidget*>(main_->Control(res::IDC_LOG));
  if (!log) return;
  // Lines can be picked with the mouse, Shift and Ctrl, then copied; the
  // model's own selection (the newest line) still moves the current row.
  log->setSelectionMode(QAbstractItemView::ExtendedSelection);
  log->setContextMenuPolicy(Qt::CustomContextMenu);
  copy_ = new QAction(Q(res::String(res::IDS_COPY)), log);
  // The keys themselves are caught by eventFilter: the list's own Ctrl+C
  // copies only the current line.
  copy_->setShortcut(QKeySequence::Copy);
  connect(copy_, &QAction::triggered, this, [this] { CopyLogSelection(); });
  selectAll_ = new QAction(Q(res::String(res::IDS_SELECT_ALL)), log);
  selectAll_->setShortcut(QKeySequence::SelectAll);
  connect(selectAll_, &QAction::triggered, log, &QListWidget::selectAll);
  log->installEventFilter(this);
  connect(log, &QWidget::customContextMenuRequested, this, [this, log](const QPoint& at) {
    QMenu menu(log);
    copy_->setEnabled(!log->selectedItems().isEmpty());
    menu.addAction(copy_);
    menu.addAction(selectAll_);
    menu.addSeparator();
    menu.addAction(about_);
    menu.exec(log->viewport()->mapToGlobal(at));
  });
}

QString QtMainWindow::LogSelectionText() const {
  auto* log = static_cast<QListWidget*>(main_->Control(res::IDC_LOG));
  QStringList lines;
  // In the log's order, whatever order they were picked in.
  for (int row = 0; row < log->count(); ++row)
    if (log->item(row)->isSelected()) lines << log->item(row)->text();
  return lines.join(QLatin1Char('\n'));
}

void QtMainWindow::CopyLogSelection() {
  const QString text = LogSelectionText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

QTabBar* QtMainWindow::TabBar() const { return main_->TabBar(res::IDC_TAB); }

QWidget* QtMainWindow::PageControl(int tab, int id) const {
  return pages_.at(static_cast<std::size_t>(tab)).widgets->Control(id);
}

QString QtMainWindow::PortTip(const std::string& path) {
  if (!portInfo_) {
    // One listing per refill of the combo box, not one per item.
    portInfo_.emplace();
    if (auto ports = listPorts_())
      for (const PortInfo& p : *ports) (*portInfo_)[p.path] = p.description;
  }
  auto it = portInfo_->find(path);
  return it == portInfo_->end() ? QString() : QString::fromStdString(it->second);
}

void QtMainWindow::OpenRecords() {
  // Read afresh each time it opens: the record grows while the window runs.
  if (!recordsWindow_) {
    records::Record* record = app_.GetRecord();
    recordsWindow_ = new RecordsWindow(record ? record->store() : nullptr, this);
    recordsWindow_->setAttribute(Qt::WA_DeleteOnClose);
  } else {
    recordsWindow_->Reload(true);  // opened again: the line's server is asked again too
  }
  recordsWindow_->show();
  recordsWindow_->raise();
  recordsWindow_->activateWindow();
}

void QtMainWindow::OpenStation() {
  // A child window of this one, so the main window's modal run does not
  // block it; one at a time.
  if (!stationWindow_) {
    // The window's record: the station's rows and the server's news go
    // where this window's do.
    StationWindowOptions options;
    options.record = app_.GetRecord();
    options.link = stationLink_;
    stationWindow_ = new StationWindow(options, this);
    stationWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  stationWindow_->show();
  stationWindow_->raise();
  stationWindow_->activateWindow();
}

void QtMainWindow::BuildMenuBar() {
  // The station and the record are also in sight, not only in the context
  // menu of the window's empty space.
  menuBar_ = new QMenuBar(this);
  QMenu* tools = menuBar_->addMenu(Q(res::String(res::IDS_TOOLS)));
  tools->addAction(station_);
  tools->addAction(records_);
  tools->addAction(runPlan_);
  connect(tools, &QMenu::aboutToShow, this, [this] { runPlan_->setEnabled(app_.CanRunTestPlan()); });
  tools->addSeparator();
  tools->addAction(about_);
  if (layout()) layout()->setMenuBar(menuBar_);
}

void QtMainWindow::WidenPortList() {
  auto* port = qobject_cast<QComboBox*>(main_->Control(res::IDC_PORT));
  if (!port) return;
  // A simulator's registry path is long; the list shows it whole even
  // where the box itself is narrower.
  const QFontMetrics fm(port->view()->font());
  int widest = 0;
  for (int i = 0; i < port->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(port->itemText(i)));
  const int frame = 2 * port->view()->frameWidth() + 16;
  const int scrollBar =
      port->count() > port->maxVisibleItems() ? port->view()->verticalScrollBar()->sizeHint().width() : 0;
  port->view()->setMinimumWidth(widest + frame + scrollBar);
}

void QtMainWindow::UsePortTyped() {
  auto* port = qobject_cast<QComboBox*>(main_->Control(res::IDC_PORT));
  Dialog& model = app_.Window();
  if (!port || !model.Reachable(res::IDC_PORT)) return;
  // What the box shows, completion included, is what connects.
  const QString text = port->currentText().trimmed();
  if (text.isEmpty()) return;
  const int listed = port->findText(text, Qt::MatchExactly);
  if (listed >= 0) {
    model.UserSelect(res::IDC_PORT, listed);
    return;
  }
  if (model.UserType(res::IDC_PORT, text.toStdString())) model.Fire(res::IDC_PORT, Event::SelChange);
}

void QtMainWindow::ShowProgressText() {
  auto* bar = qobject_cast<QProgressBar*>(main_->Control(res::IDC_PROGRESS));
  if (!bar) return;
  const int percent = bar->value();
  // A failed transfer shows in the station's failure colour until the next
  // start or a new file; otherwise the bar has the window's own colours.
  QPalette look = palette();
  if (app_.BarFailed()) look.setColor(QPalette::Highlight, *ColourOf(station::Tone::Failed));
  if (look.color(QPalette::Highlight) != bar->palette().color(QPalette::Highlight)) bar->setPalette(look);
  QString text = QStringLiteral("%1%").arg(percent);
  if (const std::optional<int> left = transferLeft_.FromPercent(app_.TransferRunning(), percent, now_()))
    text += QStringLiteral("    ") + Q(res::String(res::IDS_TIME_LEFT)) + QStringLiteral(" ") +
            QString::fromStdString(job::TimeLeftText(*left));
  bar->setFormat(text);
}

void QtMainWindow::ShowWait(bool waiting) {
  Dialog& model = app_.Window();
  // Only a connect waits while disconnected.
  const bool connecting = waiting && !app_.IsLinkConnected();
  for (int id : {res::IDC_CONNECT, res::IDC_REFRESH})
    if (QWidget* w = main_->Control(id)) w->setEnabled(connecting ? false : model.Enabled(id));
  if (connecting) {
    status_->setText(Q(res::String(res::IDS_CONNECTING)).arg(Q(PortName(model.Text(res::IDC_PORT)))));
  } else if (waiting) {
    status_->setText(Q(res::String(res::IDS_WAITING)));
  } else {
    status_->clear();
  }
  // Shown before the wait's first paint, not after it.
  if (waiting) status_->repaint();
}

void QtMainWindow::CloseOnSignalsOf(SignalWatcher& watcher) {
  if (watcher.Fd() < 0) return;
  onSignal_ = std::make_unique<QSocketNotifier>(watcher.Fd(), QSocketNotifier::Read);
  connect(onSignal_.get(), &QSocketNotifier::activated, this, [this, &watcher] {
    if (int sig = watcher.Take(); sig && !signalled_) {
      signalled_ = sig;
      CloseOnSignal();
    }
  });
}

int QtMainWindow::exec() {
  runLevel_ = QThread::currentThread()->loopLevel() + 1;
  const int rc = QDialog::exec();
  runLevel_ = 0;
  return rc;
}

void QtMainWindow::CloseOnSignal() {
  // Nobody is there to answer: every box and menu over the window goes,
  // each as its own cancel would (a chooser then chooses nothing, the
  // close question answers no).
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) break;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || !w->isModal()) continue;
    if (auto* box = qobject_cast<QDialog*>(w))
      box->reject();
    else
      w->close();
  }
  // A box's loop returns only after this handler; so does a wait on the
  // instrument, which is cut short. The window closes from its own loop.
  if (shell_.Blocking()) app_.StopWaiting();
  if (shell_.Blocking() || QThread::currentThread()->loopLevel() > runLevel_) {
    QTimer::singleShot(10, this, [this] { CloseOnSignal(); });
    return;
  }
  app_.CloseNow();
}

void QtMainWindow::reject() {
  // A close request while the window waits on the instrument is dropped,
  // as any other input then is.
  if (shell_.Blocking()) return;
  // Escape and the close box close the window as "取消" does.
  app_.OnClose();
}

void QtMainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter presses the focused push button, as Space does (a barcode scanner
  // ends the serial number with Enter, the focus then on "写入序列号").
  // Anywhere else it does nothing: never the default button, so a typed
  // serial number or console line is never lost with the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isEnabled() && button->isVisible() && event->modifiers() == Qt::NoModifier) button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool QtMainWindow::ReadScanKey(const QKeyEvent& key) {
  // A badge scanned into the operator's field is a name, not a number.
  if (!app_.ScannerArmed() || focusWidget() == operator_) {
    HandOn(scanKeys_.Flush());
    return false;
  }
  // A scanner types capitals and symbols with Shift: the Shift key itself
  // goes on at once and ends no burst.
  if (key.key() == Qt::Key_Shift) return false;
  const auto at = now_();
  // Some scanners send the digits of the keypad.
  const Qt::KeyboardModifiers others = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  const QString text = key.text();
  using Kind = ScanKeys<std::unique_ptr<QKeyEvent>>::Kind;
  Kind kind = Kind::Other;
  if (others == Qt::NoModifier && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter))
    kind = Kind::Enter;
  else if (others == Qt::NoModifier && text.size() == 1 && text[0] >= QChar(0x20) && text[0] <= QChar(0x7E))
    kind = Kind::Char;
  auto copy =
      std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                                  key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
  const char c = kind == Kind::Char ? static_cast<char>(text[0].unicode()) : '\0';
  auto press = scanKeys_.Pressed(kind, c, std::move(copy), at);
  HandOn(std::move(press.handOn));
  ArmScanTimer();
  if (press.scan) app_.OnScannedSerial(*press.scan);
  return press.kept;
}

void QtMainWindow::HandOn(std::vector<std::unique_ptr<QKeyEvent>> keys) {
  // To the window, which gives each to the control that has the focus now,
  // as the window system gives a key typed ahead.
  for (std::unique_ptr<QKeyEvent>& key : keys) {
    if (QWindow* w = windowHandle()) {
      handingOn_ = true;
      QCoreApplication::sendEvent(w, key.get());
      handingOn_ = false;
    }
  }
}

void QtMainWindow::ArmScanTimer() {
  const auto deadline = scanKeys_.Deadline();
  if (!deadline) {
    scanTimer_->stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now_()).count();
  scanTimer_->start(static_cast<int>(std::clamp<long long>(wait, 1, 1000)));
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Every key the window system gives the window, whichever control has
  // the focus; not what the controls pass up to their parents, nor a key
  // handed on, nor anything while the window waits on the instrument (it
  // takes no input then).
  if (event->type() == QEvent::KeyPress && watched == windowHandle() && !handingOn_ && !shell_.Blocking())
    return ReadScanKey(*static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::KeyPress && watched == main_->Control(res::IDC_LOG) &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopyLogSelection();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void QtMainWindow::showEvent(QShowEvent* event) {
  if (!fitted_) {
    fitted_ = true;
    FitToScreen();
    // The window exists now: its keys pass the scanner reader first.
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
  }
  QDialog::showEvent(event);
}

void QtMainWindow::contextMenuEvent(QContextMenuEvent* event) {
  menu_->exec(event->globalPos());
  event->accept();
}

}  // namespace zv
