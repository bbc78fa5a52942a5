// The Win32 front end: the main window is a modal dialog made at run time
// from template 102, the four pages are child dialogs inside its tab
// control, the about box is template 100. The Shell the program talks to
// posts to the dialog and runs the system's file chooser.
#pragma once

// The program's headers come before <windows.h>, which defines IDOK,
// IDCANCEL and WM_USER as macros (with the same values).
#include "app/FrontEnd.h"
#include "app/ProductionDlg.h"
#include "app/ScanKeys.h"
#include "dialog/Shell.h"
#include "job/TimeLeft.h"
#include "res/Resource.h"
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include "ui/win32/AppIcon.h"
#include "ui/win32/DialogWindow.h"
#include "ui/win32/RecordsWindow.h"
// clang-format on

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog/TemplateLayout.h"

namespace zv::win {

// What the wait on the instrument (Win32Shell::RunBlocking) does with a
// message of the thread's queue.
enum class WaitTreatment {
  Serve,  // dispatched now: painting, timers, what the system itself needs
  Drop,   // the operator's keyboard and mouse: taken from the queue, ignored
  Hold,   // the program's posted messages: left queued, in order, for after
};
WaitTreatment TreatDuringWait(UINT msg);

class Win32Shell final : public Shell {
 public:
  // Where posted messages go: the main dialog, once it exists.
  void SetWindow(HWND hwnd) { hwnd_ = hwnd; }
  HWND Window() const { return hwnd_; }

  void Post(unsigned msg, std::intptr_t wparam) override;
  void Notice(const std::string& line) override { std::fprintf(stderr, "zvtool: %s\n", line.c_str()); }
  std::optional<std::string> ChooseFile(const FileDialogSpec& spec) override;
  void RunAboutBox() override;
  void EndDialog(int result) override;
  // A message box owned by the window, with its title: 确定 and 取消
  // (the system's words for them), 取消 the default.
  bool Confirm(const std::string& question) override;
  // The station window, asking as its close box does.
  bool CloseOwnedWindows() override;
  // The same box as Confirm's.
  bool ConfirmRework(const std::string& question) override { return Confirm(question); }
  // A test plan's prompt: the system's 是 (PASS) and 否 (FAIL), 否 the default.
  std::optional<bool> AskPassFail(const std::string& question) override;
  // `work` on a thread of its own while this thread serves the window as
  // TreatDuringWait says, under the busy cursor.
  void RunBlocking(const std::function<void()>& work) override;
  // True while RunBlocking waits: the window shows the busy cursor.
  bool Blocking() const { return blocking_; }

  // The window message a posted program message travels as, and back.
  static UINT ToWindowMessage(unsigned msg);
  static std::optional<unsigned> FromWindowMessage(UINT msg);

 private:
  void ServeDuringWait();

  HWND hwnd_ = nullptr;
  bool blocking_ = false;
  bool quitSeen_ = false;
  WPARAM quitCode_ = 0;
};

// What the progress bar says over itself: the percentage and, while a
// transfer runs, the time left, reckoned as the station does (the time so
// far, scaled to what is left): "40%    剩余 0:18".
class ProgressText {
 public:
  using Clock = job::TimeLeft::Clock;
  std::wstring Update(int percent, bool transferring, Clock::time_point now);

 private:
  job::TimeLeft left_;
};

class MainDialog {
 public:
  MainDialog(CProductionDlg& app, Win32Shell& shell, const FrontEndOptions& options);
  ~MainDialog();
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Runs the window modally until it closes.
  INT_PTR Run();
  // The stop signal that closed the window, 0 when none did.
  int Signalled() const { return signalled_; }
  // The clock the scanner reader judges keys by; unset: steady_clock.
  void SetClock(std::function<std::chrono::steady_clock::time_point()> now) { now_ = std::move(now); }
  // The operator's name below the log, which a badge scan fills; made
  // with the window.
  HWND OperatorEdit() const { return operator_; }
  // The records view, while it is open; null otherwise.
  RecordsWindow* RecordsShown() const { return records_ && records_->Hwnd() ? records_.get() : nullptr; }

  // The log keeps at least this many dialog units of height when the
  // window is made smaller (five lines of the 9-point face).
  static constexpr int kLeastLogHeight = 48;

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  // WM_COMMAND: the menu bar's entries, Enter in the console line and the
  // operator's field, and the controls' own commands.
  INT_PTR OnCommand(HWND hwnd, WPARAM wparam, LPARAM lparam);
  void OnInit(HWND hwnd);
  void HostPages();
  void AddPortTip();
  void PortTip(NMTTDISPINFOW& info);
  void PlacePages();
  void OnDestroy();
  void OnTick();
  // The log: its context menu (at a screen point; -1 from the keyboard),
  // its keys, and its picked lines onto the clipboard.
  // `log`: the log's menu (its lines, then the tools); else the window's.
  void ContextMenu(LPARAM at, bool log);
  // An entry of a menu (the bar's "工具", a context menu) chosen.
  void Command(UINT id);
  // The menu bar "工具", its client area kept the template's.
  void AddMenuBar();
  // The progress bar's text, kept as its window text and drawn over it.
  void ShowProgressText();
  static LRESULT CALLBACK ProgressPaint(HWND w, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR);
  void OpenRecords();
  // The log takes the room a resize gives or takes (StretchAround); the
  // window opens no taller than its monitor's work area.
  void NoteLayout();
  void FollowSize();
  void FitWorkArea();
  static LRESULT CALLBACK LogKeys(HWND w, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR self);
  void CopyLog();
  void SelectAllLog();

  // The operator's field, beside 清空.
  void AddOperatorField();
  void OperatorTyped();
  // Every key message the thread takes from its queue, through a message
  // hook: while a model is chosen, those of this window pass the scanner
  // reader first (ScanReader), whichever control has the focus.
  static LRESULT CALLBACK KeyHook(int code, WPARAM wparam, LPARAM lparam);
  void ReadScanKey(MSG& msg);
  // Held characters on to the control that has the focus now, in order.
  void HandOn(const std::vector<MSG>& keys);
  void ArmScanTimer();
  void OnScanTimer();

  CProductionDlg& app_;
  Win32Shell& shell_;
  FrontEndOptions options_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  HWND operator_ = nullptr;
  HWND operatorLabel_ = nullptr;
  HHOOK keyHook_ = nullptr;
  ScanKeys<MSG> scanKeys_{app_.Scanner()};
  std::vector<std::string> scans_;  // scans read, waiting for their posted message
  HWND hwnd_ = nullptr;
  std::unique_ptr<DialogWindow> main_;
  std::array<std::unique_ptr<DialogWindow>, 4> pages_;
  AppIcon icon_;
  HWND tips_ = nullptr;
  std::wstring tipText_;
  int signalled_ = 0;
  bool closeOwed_ = false;
  std::unique_ptr<RecordsWindow> records_;
  ProgressText progress_;
  // The controls as the template placed them, and how each follows a
  // resize. In dialog units, which follow the monitor's scaling.
  struct Placed {
    HWND hwnd;
    DuRect at;
    Anchor anchor;
  };
  std::vector<Placed> placed_;
  DuRect laidOut_{};  // the client area the template gave
  int shrink_ = 0;    // how much lower it may get
  RECT Pixels(const DuRect& r) const;
  // The least outer size, for WM_GETMINMAXINFO.
  SIZE LeastSize() const;
};

}  // namespace zv::win
