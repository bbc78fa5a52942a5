#include "ui/qt/QtMainWindow.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QStringList>
#include <QTabBar>

#include "res/Resource.h"
#include "res/Templates.h"
#include "ui/qt/Icon.h"
#include "ui/qt/StationWindow.h"

namespace zv {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// "*.HEX" lists "x.hex" too, as it would on a case-blind file system.
QString CaseBlindPatterns(const std::string& pattern) {
  QStringList out;
  for (const QString& p : Q(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    for (const QString& v : {t, t.toLower(), t.toUpper()})
      if (!out.contains(v)) out << v;
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

// --- QtShell ---

QtShell::QtShell() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  wake_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
  QObject::connect(wake_.get(), &QSocketNotifier::activated, wake_.get(), [this] { Deliver(); });
}

QtShell::~QtShell() {
  wake_.reset();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void QtShell::Post(unsigned msg, std::intptr_t wparam) {
  {
    std::lock_guard lock(mu_);
    posted_.emplace_back(msg, wparam);
  }
  const std::uint64_t one = 1;
  // A full counter still wakes the reader; nothing to do on failure.
  [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void QtShell::Deliver() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
  // In posting order; one at a time, since a handler may take a while.
  for (;;) {
    std::pair<unsigned, std::intptr_t> m;
    {
      std::lock_guard lock(mu_);
      if (posted_.empty()) return;
      m = posted_.front();
      posted_.pop_front();
    }
    if (target_) target_->OnMessage(m.first, m.second);
  }
}

std::optional<std::string> QtShell::ChooseFile(const FileDialogSpec& spec) {
  QFileDialog dialog(window_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  const QString patterns = CaseBlindPatterns(spec.pattern);
  if (!patterns.isEmpty()) dialog.setNameFilter(Q(spec.filterText) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  QString suffix = Q(spec.defaultExt);
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!spec.initialName.empty()) dialog.selectFile(Q(spec.initialName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first().toStdString();
}

void QtShell::RunAboutBox() {
  AboutBox box(window_);
  box.exec();
}

void QtShell::EndDialog(int result) {
  if (window_) window_->done(result);
}

// A top-level window as its template says: font, caption, icon and size.
static DialogUnits DressWindow(QDialog* window, const DialogDef& def) {
  window->setFont(DialogFont(def));
  const DialogUnits units = UnitsOf(window->font());
  window->setWindowTitle(Q(def.caption));
  window->setWindowIcon(AppIcon());
  window->setFixedSize(units.X(def.w), units.Y(def.h));
  return units;
}

// --- AboutBox ---

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, kDialogFlags) {
  const DialogDef& def = res::AboutDialog();
  const DialogUnits units = DressWindow(this, def);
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
      listPorts_(options.listPorts) {
  if (!listPorts_) {
    listPorts_ = [roots = portRoots_.value_or(PortRoots{})] { return ListPorts(roots); };
  }
  const DialogDef& def = res::MainDialog();
  const DialogUnits units = DressWindow(this, def);

  main_ = std::make_unique<DialogWidgets>(app_.Window(), this, units, options.service);
  main_->itemTip = [this](int id, const std::string& item) {
    return id == res::IDC_PORT ? PortTip(item) : QString();
  };
  main_->itemsReset = [this](int id) {
    if (id == res::IDC_PORT) portInfo_.reset();
  };
  HostPages(options.service);

  menu_ = new QMenu(this);
  station_ = menu_->addAction(QStringLiteral("工位模式…"));
  connect(station_, &QAction::triggered, this, &QtMainWindow::OpenStation);
  menu_->addSeparator();
  about_ = menu_->addAction(Q(res::String(res::IDS_ABOUTBOX)));
  connect(about_, &QAction::triggered, this, [this] { app_.OnSysCommand(res::IDM_ABOUTBOX); });

  shell_.SetWindow(this);
  shell_.SetTarget(&app_);
  if (portRoots_) app_.SetPortRoots(*portRoots_);
  app_.OnInitDialog();
}

QtMainWindow::~QtMainWindow() {
  shell_.SetTarget(nullptr);
  shell_.SetWindow(nullptr);
  for (Page& p : pages_) p.widgets.reset();
  main_.reset();
}

void QtMainWindow::HostPages(bool service) {
  QWidget* host = main_->Control(res::IDC_TAB);
  if (!host) return;
  // The pages' own face ("System") has no counterpart here; they take the
  // window's font and units, which also makes them fit the tab's client area.
  const DialogUnits units = UnitsOf(font());
  // The tab's client area less the strip of the tab items, as the pages
  // are moved at start-up.
  const QRect client(1, 30, host->width() - 2, host->height() - 35);
  for (int i = 0; i < 4; ++i) {
    Page& page = pages_[static_cast<std::size_t>(i)];
    Dialog& model = app_.Page(i);
    page.surface = new QWidget(host);
    page.surface->setGeometry(client);
    page.widgets = std::make_unique<DialogWidgets>(model, page.surface, units, service);
    QWidget* surface = page.surface;
    page.widgets->dialogShown = [surface](bool shown) { surface->setVisible(shown); };
    surface->setVisible(model.Visible());
  }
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

void QtMainWindow::OpenStation() {
  // A child window of this one, so the main window's modal run does not
  // block it; one at a time.
  if (!stationWindow_) {
    stationWindow_ = new StationWindow({}, this);
    stationWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  stationWindow_->show();
  stationWindow_->raise();
  stationWindow_->activateWindow();
}

void QtMainWindow::reject() {
  // Escape and the close box close the window as "取消" does.
  app_.OnClose();
}

void QtMainWindow::keyPressEvent(QKeyEvent* event) {
  // Enter in an edit must not end the window through the default button:
  // a typed serial number or console line would be lost with it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void QtMainWindow::contextMenuEvent(QContextMenuEvent* event) {
  menu_->exec(event->globalPos());
  event->accept();
}

}  // namespace zv
