// The main window on screen: template 102 with the four mode pages inside
// its tab control, the context menu with the about entry, and the Shell the
// program talks to.
#pragma once

#include <QDialog>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSocketNotifier>
#include <QString>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ProductionDlg.h"
#include "app/ScanKeys.h"
#include "dialog/Shell.h"
#include "job/TimeLeft.h"
#include "platform/PortList.h"
#include "platform/SignalWatcher.h"
#include "platform/UiQueue.h"
#include "ui/qt/DialogWidgets.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/QtFrontEnd.h"
#include "ui/qt/RecordsWindow.h"

class QAction;

class QLabel;
class QLineEdit;
class QMenuBar;
class QProgressBar;
class QTimer;
class QMenu;
class QTabBar;

namespace zv {

// Shell on the Qt event loop. Construct on the UI thread.
class QtShell final : public Shell {
 public:
  QtShell();
  ~QtShell() override;

  // Where posted messages go; null drops them (the window is gone). What
  // was posted for an earlier target is dropped too: it is not the new one's.
  void SetTarget(CProductionDlg* target);
  void SetWindow(QDialog* window) { window_ = window; }
  // Told when a wait on the instrument begins (true) and ends (false).
  void SetWaitWatcher(std::function<void(bool waiting)> watcher) { waitWatcher_ = std::move(watcher); }
  // Told after each posted message was handled.
  void SetMessageWatcher(std::function<void()> watcher) { messageWatcher_ = std::move(watcher); }
  // Closes the windows opened from the window (CloseOwnedWindows).
  void SetOwnedCloser(std::function<bool()> closer) { ownedCloser_ = std::move(closer); }

  void Post(unsigned msg, std::intptr_t wparam) override;
  void Notice(const std::string& line) override { std::fprintf(stderr, "zvtool: %s\n", line.c_str()); }
  std::optional<std::string> ChooseFile(const FileDialogSpec& spec) override;
  void RunAboutBox() override;
  void EndDialog(int result) override;
  // A QMessageBox over the window.
  bool Confirm(const std::string& question) override;
  bool CloseOwnedWindows() override { return !ownedCloser_ || ownedCloser_(); }
  // The same box as Confirm's, 取消 the default.
  bool ConfirmRework(const std::string& question) override;
  // A box with 通过 and 不通过 over the window; closed unanswered: nullopt.
  std::optional<bool> AskPassFail(const std::string& question) override;
  // `work` on a thread of its own while a local event loop serves paint,
  // timer and socket events; user input that arrives meanwhile is dropped,
  // not kept for later. The busy cursor shows.
  void RunBlocking(const std::function<void()>& work) override;
  // True while RunBlocking waits: the window takes no close request then.
  bool Blocking() const { return blocking_; }

 private:
  void Deliver();

  // Posts wait in the UI queue, whose descriptor the event loop watches;
  // the hand-over is then visible to the thread checkers, which cannot see
  // into Qt's own queue.
  UiQueue posted_;
  std::unique_ptr<QSocketNotifier> wake_;
  CProductionDlg* target_ = nullptr;
  QDialog* window_ = nullptr;
  std::function<void(bool)> waitWatcher_;
  std::function<void()> messageWatcher_;
  std::function<bool()> ownedCloser_;
  // The close question while it is open: a transfer that ends meanwhile
  // takes it away.
  QPointer<QDialog> question_;
  // Posted messages wait while an exchange runs, so that no handler starts
  // inside another.
  bool blocking_ = false;
};

namespace res {
class AboutDialog;
}

// The modal about box of template 100.
class AboutBox final : public QDialog {
 public:
  explicit AboutBox(QWidget* parent);
  ~AboutBox() override;

 private:
  std::unique_ptr<res::AboutDialog> about_;  // the template the model points into
  std::unique_ptr<Dialog> model_;
  std::unique_ptr<DialogWidgets> widgets_;
};

// Room left for the title bar the window manager adds, and for a task bar
// on a screen that reserves none (the window must fit a 1366 x 768 laptop).
inline constexpr int kTitleBarAllowance = 32;
inline constexpr int kTaskBarAllowance = 48;
// How often the idle line is looked at for a pulled adapter.
inline constexpr int kPortProbeMs = 250;

// The size a window opens with: its natural size, within the screen's free
// area less a title bar and a task bar, never below its minimum.
QSize OpeningSize(QSize natural, QSize minimum, const QRect& screen, const QRect& available);

struct MainWindowOptions {
  bool service = false;
  std::optional<PortRoots> portRoots;  // unset: the system's
  // Where the port combo's tooltips come from; unset: ListPorts(portRoots).
  std::function<std::optional<std::vector<PortInfo>>()> listPorts;
  // The clock of the time left on the progress bar; unset: steady_clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // The sessions of the station window it opens; unset: the system's ports.
  std::function<LinkSetup(const std::string& port)> stationLink;
};

class QtMainWindow final : public QDialog {
 public:
  // Builds the widgets, attaches them to the models and runs the program's
  // initialisation, which they mirror.
  QtMainWindow(CProductionDlg& app, QtShell& shell, const MainWindowOptions& options);
  ~QtMainWindow() override;

  QWidget* Control(int id) const { return main_->Control(id); }
  QWidget* ControlAt(std::size_t templateIndex) const { return main_->ControlAt(templateIndex); }
  QTabBar* TabBar() const;
  QWidget* PageWidget(int tab) const { return pages_.at(static_cast<std::size_t>(tab)).surface; }
  QWidget* PageControl(int tab, int id) const;
  // The window's context menu; its last entry opens the about box.
  QMenu* ContextMenu() const { return menu_; }
  QAction* AboutAction() const { return about_; }
  // The context menu's entry that opens the station window.
  QAction* StationAction() const { return station_; }
  // The context menu's entry "生产记录…" and the window it opens (null until then).
  QAction* RecordsAction() const { return records_; }
  RecordsWindow* RecordsWindowShown() const { return recordsWindow_; }
  // The service view's entry "运行测试计划…" (hidden otherwise).
  QAction* RunPlanAction() const { return runPlan_; }
  QWidget* StationWindowShown() const { return stationWindow_; }
  // The log's context menu entry that copies the selected lines.
  QAction* CopyAction() const { return copy_; }
  // The selected lines of the log, in its order, one a line.
  QString LogSelectionText() const;
  // The menu bar's menu with the station, the record and the about entry.
  QMenuBar* MenuBar() const { return menuBar_; }
  // The line below the window that says what the tool waits for.
  QLabel* StatusLabel() const { return status_; }
  // The operator's name beside it, which a badge scan fills.
  QLineEdit* OperatorEdit() const { return operator_; }

  // A termination signal caught by `watcher` closes the window as
  // CloseOnSignal does; Signalled() is then its number.
  void CloseOnSignalsOf(SignalWatcher& watcher);
  int Signalled() const { return signalled_; }
  // Closes whatever box or menu is open over the window, then the window as
  // a confirmed close does (CProductionDlg::CloseNow), once the boxes' own
  // loops have returned and no wait on the instrument runs.
  void CloseOnSignal();
  int exec() override;

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Page {
    QWidget* surface = nullptr;
    std::unique_ptr<DialogWidgets> widgets;
  };

  void HostPages(bool service);
  void OpenStation();
  void OpenRecords();
  void ChainFocus();
  void FitToScreen();
  void DressLog();
  void CopyLogSelection();
  QString PortTip(const std::string& path);
  void BuildMenuBar();
  void WidenPortList();
  void UsePortTyped();
  void ShowProgressText();
  void ShowWait(bool waiting);
  // A key pressed in the window, while a model is chosen, as the scanner
  // reader judges it; true when it is held or taken by a scan.
  bool ReadScanKey(const QKeyEvent& key);
  // Hands on keys the reader held back, oldest first, as if pressed now.
  void HandOn(std::vector<std::unique_ptr<QKeyEvent>> keys);
  void ArmScanTimer();

  CProductionDlg& app_;
  QtShell& shell_;
  std::optional<PortRoots> portRoots_;
  std::function<std::optional<std::vector<PortInfo>>()> listPorts_;
  std::function<LinkSetup(const std::string& port)> stationLink_;
  std::unique_ptr<DialogWidgets> main_;
  std::array<Page, 4> pages_;
  QMenu* menu_ = nullptr;
  QAction* about_ = nullptr;
  QAction* station_ = nullptr;
  QPointer<QWidget> stationWindow_;
  QAction* records_ = nullptr;
  QPointer<RecordsWindow> recordsWindow_;
  QAction* runPlan_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* selectAll_ = nullptr;
  QTimer* portProbe_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* operator_ = nullptr;
  std::function<std::chrono::steady_clock::time_point()> now_;
  // The running transfer as the progress bar saw it: when and at what
  // percentage it was first seen.
  job::TimeLeft transferLeft_;  // the time left on the progress bar
  // Keys the scanner reader holds back, and the timer that hands them on
  // when no scan follows.
  ScanKeys<std::unique_ptr<QKeyEvent>> scanKeys_{app_.Scanner()};
  QTimer* scanTimer_ = nullptr;
  bool handingOn_ = false;
  std::unique_ptr<QSocketNotifier> onSignal_;
  int signalled_ = 0;
  int runLevel_ = 0;                                            // the event loop level of exec(), 0 outside it
  bool fitted_ = false;                                         // sized to its contents on the first show
  std::optional<std::map<std::string, std::string>> portInfo_;  // path → description
};

}  // namespace zv
