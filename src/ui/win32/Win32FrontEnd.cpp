// clang-format off
#include "res/Templates.h"
#include "ui/win32/Win32FrontEnd.h"
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <io.h>
#include <uxtheme.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "app/SettingsNotes.h"
#include "platform/BuildVersion.h"
#include "platform/win32/WinText.h"
#include "records/Record.h"
#include "texts/RecordText.h"
#include "texts/SettingsText.h"
#include "texts/TestText.h"
#include "ui/win32/DialogTemplate.h"
#include "ui/win32/StationWindow.h"

namespace zv::win {
namespace {

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// The program numbers its messages from WM_USER, as the platform does; in a
// dialog, WM_USER+0 to +2 are the dialog manager's own (DM_GETDEFID,
// DM_SETDEFID, DM_REPOSITION). They travel in the application range.
constexpr UINT kPostedBase = WM_APP + 0x100;
constexpr UINT kPostedCount = 0x100;

// The look at the idle port and at the stop signals: an unplugged adapter
// or a console's Ctrl+C is seen well within a second, as in the Qt window.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 250;
// Hands on the keys the scanner reader held back once no scan follows.
constexpr UINT_PTR kScanTimer = 2;

// A scan read by the key hook, handled from the window's own loop (a serial
// write waits on the instrument, which a hook must not). Sent as the
// program's posted messages are, so that a wait holds it as it holds them.
constexpr unsigned kScannedMessage = WM_USER + 0xFF;

// The operator's field and its label: controls of the window's own, apart
// from the template's ids and the menus'.
constexpr int kOperatorId = 0x7F01;
constexpr int kOperatorLabelId = 0x7F02;

// The window whose keys the hook reads (one main window a thread).
MainDialog* g_scanWindow = nullptr;

// The context menus, as the Qt window has them: the log's lines first,
// then the tools; on the window itself the tools and the about box. A row
// without text is a separator.
// The entries' ids are apart from the controls' (the menu bar's come as
// WM_COMMAND as theirs do).
enum : UINT { kLogCopy = 0x9001, kLogSelectAll, kOpenStation, kOpenRecords, kRunTestPlan, kAbout };
struct MenuRow {
  UINT id;
  const wchar_t* keys;  // after the string `textId` of the table: its shortcut
  int textId = 0;
  bool serviceOnly = false;  // shown in the service view alone
};
constexpr MenuRow kLogMenu[] = {
    {kLogCopy, L"\tCtrl+C", res::IDS_COPY},
    {kLogSelectAll, L"\tCtrl+A", res::IDS_SELECT_ALL},
    {0, nullptr},
    {kOpenStation, nullptr, res::IDS_OPEN_STATION},
    {kOpenRecords, nullptr, res::IDS_OPEN_RECORDS},
    {kRunTestPlan, nullptr, res::IDS_RUN_TEST_PLAN, true},
};
// The window's own menu, the same in the menu bar's "工具" and on the window.
constexpr MenuRow kWindowMenu[] = {
    {kOpenStation, nullptr, res::IDS_OPEN_STATION},
    {kOpenRecords, nullptr, res::IDS_OPEN_RECORDS},
    {kRunTestPlan, nullptr, res::IDS_RUN_TEST_PLAN, true},
    {0, nullptr},
    {kAbout, nullptr, res::IDS_ABOUTBOX},  // also the system menu's entry
};

void AppendRows(HMENU menu, std::span<const MenuRow> rows, bool service, UINT grayed = 0) {
  for (const MenuRow& row : rows) {
    if (row.serviceOnly && !service) continue;
    if (!row.id) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = Widen(res::String(row.textId)) + (row.keys ? row.keys : L"");
    ::AppendMenuW(menu, MF_STRING | (row.id == grayed ? MF_GRAYED : 0), row.id, text.c_str());
  }
}

constexpr UINT_PTR kLogSubclass = 1;

// The lines picked in a list box, in its order, one a line.
std::wstring PickedLines(HWND list) {
  const auto count = static_cast<int>(::SendMessageW(list, LB_GETSELCOUNT, 0, 0));
  if (count <= 0) return {};
  std::vector<int> rows(static_cast<std::size_t>(count));
  const auto got = static_cast<int>(
      ::SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rows.data())));
  std::wstring text;
  for (int i = 0; i < got; ++i) {
    const auto length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(rows[static_cast<std::size_t>(i)]), 0);
    if (length < 0) continue;
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(rows[static_cast<std::size_t>(i)]),
                   reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(length));
    if (!text.empty()) text += L"\r\n";
    text += line;
  }
  return text;
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
  if (text.empty() || !::OpenClipboard(owner)) return;
  ::EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = ::GlobalLock(block)) {
      std::memcpy(p, text.c_str(), bytes);
      ::GlobalUnlock(block);
      // The clipboard owns the block once it took it.
      if (!::SetClipboardData(CF_UNICODETEXT, block)) ::GlobalFree(block);
    } else {
      ::GlobalFree(block);
    }
  }
  ::CloseClipboard();
}

// The dialogs' face and size: the template's 宋体 9 point.
TemplateOptions HostFont(const DialogDef& host) {
  TemplateOptions o;
  o.font = host.font;
  o.pointSize = host.pointSize;
  return o;
}

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* view = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      auto* model = reinterpret_cast<Dialog*>(lparam);
      view = new DialogWindow(*model, hwnd, false);
      ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(view));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(hwnd, LOWORD(wparam));
        return TRUE;
      }
      return view && view->OnCommand(wparam, lparam);
    case WM_DESTROY:
      delete view;
      ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

WaitTreatment TreatDuringWait(UINT msg) {
  if (Win32Shell::FromWindowMessage(msg)) return WaitTreatment::Hold;
  const bool keyboard = msg >= WM_KEYFIRST && msg <= WM_KEYLAST;
  const bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
  // The title bar, the frame and the close box: a click there would close
  // or move the window mid-exchange.
  const bool frameMouse = msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK;
  // A posted system command is the operator's too: the taskbar's "close
  // window" and the like would otherwise ask the close question, or close,
  // in the middle of a handler.
  if (keyboard || mouse || frameMouse || msg == WM_INPUT || msg == WM_SYSCOMMAND) return WaitTreatment::Drop;
  return WaitTreatment::Serve;
}

// --- Win32Shell ---

UINT Win32Shell::ToWindowMessage(unsigned msg) { return kPostedBase + (msg - WM_USER); }

std::optional<unsigned> Win32Shell::FromWindowMessage(UINT msg) {
  if (msg < kPostedBase || msg >= kPostedBase + kPostedCount) return std::nullopt;
  return WM_USER + (msg - kPostedBase);
}

void Win32Shell::Post(unsigned msg, std::intptr_t wparam) {
  // The message queue keeps posting order and is safe from any thread.
  if (hwnd_) ::PostMessageW(hwnd_, ToWindowMessage(msg), static_cast<WPARAM>(wparam), 0);
}

std::optional<std::string> Win32Shell::ChooseFile(const FileDialogSpec& spec) {
  // "Text\0*.HEX\0\0": the one entry of the tool's filter list. Patterns
  // match without regard to case here.
  std::wstring filter = Widen(spec.filterText);
  filter.push_back(L'\0');
  filter += Widen(spec.pattern);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  std::wstring ext = Widen(spec.defaultExt);
  if (!ext.empty() && ext.front() == L'.') ext.erase(0, 1);
  std::vector<wchar_t> file(32768, L'\0');
  std::wstring initial = Widen(spec.initialName);
  initial.copy(file.data(), std::min(initial.size(), file.size() - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&ofn)) return std::nullopt;
  return Narrow(file.data());
}

void Win32Shell::RunAboutBox() {
  const res::AboutDialog about(BuildVersion());
  const DialogDef& def = about.Def();
  Dialog model(def);
  std::vector<std::uint32_t> tmpl = BuildDialogTemplate(def, {});
  ::DialogBoxIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), hwnd_, AboutProc,
                            reinterpret_cast<LPARAM>(&model));
}

void Win32Shell::EndDialog(int result) {
  if (hwnd_) ::EndDialog(hwnd_, result);
}

std::optional<bool> Win32Shell::AskPassFail(const std::string& question) {
  const std::string asked = question + "\n" + text::kPromptYesNo;
  const int answer = ::MessageBoxW(hwnd_, Widen(asked).c_str(), Widen(text::kPromptTitle).c_str(),
                                   MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
  if (answer == IDYES) return true;
  if (answer == IDNO) return false;
  return std::nullopt;
}

bool Win32Shell::Confirm(const std::string& question) {
  std::wstring title(256, L'\0');
  title.resize(hwnd_ ? static_cast<std::size_t>(::GetWindowTextW(hwnd_, title.data(), static_cast<int>(title.size())))
                     : 0);
  // Owned by the window, so the window takes no input while it is open;
  // Enter and Escape both answer 取消.
  return ::MessageBoxW(hwnd_, Widen(question).c_str(), title.c_str(), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) ==
         IDOK;
}

bool Win32Shell::CloseOwnedWindows() { return CloseStationWindow(); }

void Win32Shell::RunBlocking(const std::function<void()>& work) {
  HANDLE done = blocking_ || !hwnd_ ? nullptr : ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!done) {
    work();
    return;
  }
  blocking_ = true;
  // Also set again for each WM_SETCURSOR while blocking (MainDialog).
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  std::thread worker([&work, done] {
    work();
    ::SetEvent(done);
  });
  // The wait returns while painting, timers, input or sent messages are
  // queued, new or not: a PeekMessage over one range marks as seen what
  // waits in another (an expired timer would then never fire again).
  // Posted messages do not wake it, since the held ones stay queued; the
  // others are served at least every kServeEveryMs.
  constexpr DWORD kWakeOn = QS_INPUT | QS_PAINT | QS_TIMER | QS_SENDMESSAGE | QS_HOTKEY;
  constexpr DWORD kServeEveryMs = 50;
  for (;;) {
    ServeDuringWait();
    const DWORD r = ::MsgWaitForMultipleObjectsEx(1, &done, kServeEveryMs, kWakeOn, MWMO_INPUTAVAILABLE);
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
  }
  // The end of the work wins over input queued with it: that input came
  // during the wait too, and is dropped rather than run afterwards.
  ServeDuringWait();
  worker.join();
  ::CloseHandle(done);
  blocking_ = false;
  ::SetCursor(previous);
  if (quitSeen_) {
    quitSeen_ = false;
    ::PostQuitMessage(static_cast<int>(quitCode_));
  }
}

void Win32Shell::ServeDuringWait() {
  // Every message outside the posted range, which stays queued untouched:
  // the ranges below and above it.
  const std::pair<UINT, UINT> ranges[] = {{0, kPostedBase - 1}, {kPostedBase + kPostedCount, UINT_MAX}};
  for (const auto& [first, last] : ranges) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Kept for the modal loop that waits for it, after the wait.
        quitSeen_ = true;
        quitCode_ = msg.wParam;
        continue;
      }
      if (TreatDuringWait(msg.message) == WaitTreatment::Serve) ::DispatchMessageW(&msg);
    }
  }
}

// --- MainDialog ---

MainDialog::MainDialog(CProductionDlg& app, Win32Shell& shell, const FrontEndOptions& options)
    : app_(app), shell_(shell), options_(options) {
  // What reading the settings found opens the log.
  app_.SetStartLines(SettingsNoteLines(options.settingsNotes));
}

MainDialog::~MainDialog() = default;

INT_PTR MainDialog::Run() {
  TemplateOptions o;
  o.showAll = options_.service;
  o.minimizeBox = true;
  o.resizable = true;
  std::vector<std::uint32_t> tmpl = BuildDialogTemplate(res::MainDialog(), o);
  return ::DialogBoxIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), nullptr, Proc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) ::SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
  auto* self = reinterpret_cast<MainDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  return self ? self->Handle(hwnd, msg, wparam, lparam) : FALSE;
}

INT_PTR CALLBACK MainDialog::PageProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    // The tab's pages are painted like the tab's body under a visual style.
    ::EnableThemeDialogTexture(hwnd, ETDT_ENABLETAB);
    return FALSE;
  }
  auto* view = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!view) return FALSE;
  if (msg == WM_COMMAND) return view->OnCommand(wparam, lparam);
  if (msg == WM_NOTIFY) return view->OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
  return FALSE;
}

INT_PTR MainDialog::OnCommand(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  // The menu bar's entries.
  if (lparam == 0 && HIWORD(wparam) == 0 && LOWORD(wparam) >= kLogCopy && LOWORD(wparam) <= kAbout) {
    Command(LOWORD(wparam));
    return TRUE;
  }
  // Enter outside a push button reaches us as IDOK from the keyboard
  // (the dialog manager names the IDOK button without its being
  // clicked); a real click on "退出" has focused it first.
  const HWND ok = ::GetDlgItem(hwnd, IDOK);
  if (LOWORD(wparam) == IDOK && (lparam == 0 || ::GetFocus() != ok)) {
    // In the console line Enter sends the line, as "发送" does.
    if (::GetFocus() == ::GetDlgItem(hwnd, res::IDC_CONSOLE)) app_.Window().UserClick(res::IDC_SEND);
    // In the operator's field it keeps the name and selects it, so
    // that the next badge scanned replaces it.
    if (operator_ && ::GetFocus() == operator_) {
      OperatorTyped();
      ::SendMessageW(operator_, EM_SETSEL, 0, -1);
    }
    return TRUE;
  }
  if (LOWORD(wparam) == kOperatorId) {
    if (HIWORD(wparam) == EN_CHANGE) OperatorTyped();
    return TRUE;
  }
  return main_ && main_->OnCommand(wparam, lparam);
}

INT_PTR MainDialog::Handle(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == Win32Shell::ToWindowMessage(kScannedMessage)) {
    // One scan a message, in the order read.
    if (!scans_.empty()) {
      const std::string scan = scans_.front();
      scans_.erase(scans_.begin());
      app_.OnScannedSerial(scan);
    }
    return TRUE;
  }
  if (auto posted = Win32Shell::FromWindowMessage(msg)) {
    app_.OnMessage(*posted, static_cast<std::intptr_t>(wparam));
    return TRUE;
  }
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(hwnd);
      // The first focus in the port list, as on Linux (not on 取消, which
      // Space would press).
      if (HWND port = main_ ? main_->Control(res::IDC_PORT) : nullptr) {
        ::SetFocus(port);
        return FALSE;
      }
      return TRUE;
    case DM_GETDEFID:
      // No default button: Enter outside a push button must never end the
      // window through the hidden "退出" (a typed serial number or console
      // line would be lost with it). On a push button the dialog manager
      // clicks that button.
      ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_COMMAND: return OnCommand(hwnd, wparam, lparam);
    case WM_DRAWITEM: return main_ && main_->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (header.code == TTN_GETDISPINFOW && header.hwndFrom == tips_) {
        PortTip(*reinterpret_cast<NMTTDISPINFOW*>(lparam));
        return TRUE;
      }
      return main_ && main_->OnNotify(header);
    }
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == static_cast<WPARAM>(res::IDM_ABOUTBOX)) {
        app_.OnSysCommand(static_cast<int>(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_TIMER:
      if (wparam == kScanTimer) {
        OnScanTimer();
        return TRUE;
      }
      if (wparam != kTickTimer) return FALSE;
      OnTick();
      return TRUE;
    case WM_ENDSESSION:
      // A log-off or shutdown ends the process once this returns: a running
      // transfer is stopped (":STOP") first rather than cut. (Inside a wait
      // on the instrument the exchange owns the line and is left to end.)
      if (wparam && !shell_.Blocking()) app_.CloseNow();
      return TRUE;
    case WM_SETCURSOR:
      // Over every control too: a control asks its parent first.
      if (!shell_.Blocking()) return FALSE;
      ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
      ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_CONTEXTMENU:
      // The log's own menu; the window's on its empty space and on the
      // controls that have none of their own.
      if (!main_) return FALSE;
      ContextMenu(lparam, reinterpret_cast<HWND>(wparam) == main_->Control(res::IDC_LOG));
      return TRUE;
    case WM_SIZE:
      if (wparam != SIZE_MINIMIZED) FollowSize();
      return FALSE;
    case WM_GETMINMAXINFO: {
      // Created before WM_INITDIALOG: no least size yet.
      if (placed_.empty()) return FALSE;
      const SIZE least = LeastSize();
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
      return TRUE;
    }
    case WM_CLOSE:
      // The close box, Alt+F4 and the system menu's Close: the question
      // during a transfer, as "取消" and Escape (IDCANCEL) ask it.
      app_.OnClose();
      return TRUE;
    case WM_DESTROY: OnDestroy(); return FALSE;
    default: return FALSE;
  }
}

void MainDialog::AddMenuBar() {
  HMENU bar = ::CreateMenu();
  HMENU tools = ::CreatePopupMenu();
  if (!bar || !tools) return;
  AppendRows(tools, kWindowMenu, options_.service);
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), Widen(res::String(res::IDS_TOOLS)).c_str());
  RECT before{}, after{}, outer{};
  ::GetClientRect(hwnd_, &before);
  ::SetMenu(hwnd_, bar);
  ::GetClientRect(hwnd_, &after);
  ::GetWindowRect(hwnd_, &outer);
  // Taller by the bar: the controls keep the room the template gave them.
  ::SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left,
                 outer.bottom - outer.top + (before.bottom - after.bottom), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring ProgressText::Update(int percent, bool transferring, Clock::time_point now) {
  std::wstring text = std::to_wstring(percent) + L"%";
  if (const std::optional<int> left = left_.FromPercent(transferring, percent, now))
    text += L"    " + Widen(res::String(res::IDS_TIME_LEFT)) + L" " + Widen(job::TimeLeftText(*left));
  return text;
}

void MainDialog::ShowProgressText() {
  HWND bar = main_ ? main_->Control(res::IDC_PROGRESS) : nullptr;
  if (!bar) return;
  // A failed transfer stays red until the next start or a new file.
  const WPARAM state = app_.BarFailed() ? PBST_ERROR : PBST_NORMAL;
  if (static_cast<WPARAM>(::SendMessageW(bar, PBM_GETSTATE, 0, 0)) != state)
    ::SendMessageW(bar, PBM_SETSTATE, state, 0);
  const int percent = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  const std::wstring text = progress_.Update(percent, app_.TransferRunning(), ProgressText::Clock::now());
  wchar_t shown[64] = {};
  ::GetWindowTextW(bar, shown, 64);
  if (text == shown) return;
  ::SetWindowTextW(bar, text.c_str());
  ::InvalidateRect(bar, nullptr, FALSE);
}

LRESULT CALLBACK MainDialog::ProgressPaint(HWND w, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  // The bar as the system draws it, then its text in the middle.
  if (msg != WM_PAINT) return ::DefSubclassProc(w, msg, wparam, lparam);
  const LRESULT drawn = ::DefSubclassProc(w, msg, wparam, lparam);
  wchar_t text[64] = {};
  ::GetWindowTextW(w, text, 64);
  if (HDC dc = ::GetDC(w)) {
    RECT r{};
    ::GetClientRect(w, &r);
    HGDIOBJ font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(::GetParent(w), WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, font);
    ::ReleaseDC(w, dc);
  }
  return drawn;
}

void MainDialog::OnInit(HWND hwnd) {
  hwnd_ = hwnd;
  AddMenuBar();
  main_ = std::make_unique<DialogWindow>(app_.Window(), hwnd, options_.service);
  NoteLayout();

  // The about entry, after a separator, at the end of the system menu.
  if (HMENU menu = ::GetSystemMenu(hwnd, FALSE)) {
    std::wstring about = Widen(res::String(res::IDS_ABOUTBOX));
    if (!about.empty()) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, res::IDM_ABOUTBOX, about.c_str());
    }
  }
  icon_.Put(hwnd);

  HostPages();
  AddOperatorField();
  AddPortTip();
  ::SetWindowSubclass(main_->Control(res::IDC_LOG), &MainDialog::LogKeys, kLogSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
  if (HWND bar = main_->Control(res::IDC_PROGRESS))
    ::SetWindowSubclass(bar, &MainDialog::ProgressPaint, kLogSubclass, 0);
  shell_.SetWindow(hwnd);
  app_.OnInitDialog();
  PlacePages();
  if (!options_.port.empty()) app_.PreselectPort(options_.port);
  FitWorkArea();
  ::SetTimer(hwnd, kTickTimer, kTickMs, nullptr);
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
  g_scanWindow = this;
  keyHook_ = ::SetWindowsHookExW(WH_GETMESSAGE, &MainDialog::KeyHook, nullptr, ::GetCurrentThreadId());
}

void MainDialog::AddOperatorField() {
  // Beside 清空 on the bottom row, up to the next button the view shows:
  // who works here, for the record's runs, typed or scanned from a badge.
  const DialogDef& def = res::MainDialog();
  const TemplateLayout layout = LayOutShown(def, options_.service);
  auto place = [&](int id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < def.controls.size(); ++i)
      if (def.controls[i].id == id) return i;
    return std::nullopt;
  };
  const auto clear = place(res::IDC_CLEAR), next = place(options_.service ? IDOK : IDCANCEL);
  if (!clear || !next || placed_.empty()) return;
  const DuRect from = layout.places[*clear], to = layout.places[*next];
  const DuRect label{from.x + from.w + 6, from.y + 2, 30, from.h - 4};
  const DuRect edit{label.x + label.w + 2, from.y, to.x - 6 - (label.x + label.w + 2), from.h};
  if (edit.w < 20) return;
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  auto make = [&](DWORD exStyle, const wchar_t* cls, const std::wstring& text, DWORD style, int id, const DuRect& at) {
    const RECT r = Pixels(at);
    HWND w = ::CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (w) {
      ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      placed_.push_back({w, at, placed_[*clear].anchor});
    }
    return w;
  };
  operatorLabel_ = make(0, L"STATIC", Widen(text::kOperatorLabel), SS_RIGHT, kOperatorLabelId, label);
  operator_ = make(WS_EX_CLIENTEDGE, L"EDIT", Widen(app_.Operator()), WS_TABSTOP | ES_AUTOHSCROLL, kOperatorId, edit);
  // Without a record there is no run to name.
  if (operator_) ::EnableWindow(operator_, app_.GetRecord() != nullptr);
}

void MainDialog::OperatorTyped() {
  if (!operator_) return;
  const auto length = ::GetWindowTextLengthW(operator_);
  std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(operator_, text.data(), length + 1)));
  app_.SetOperator(Narrow(text));
}

LRESULT CALLBACK MainDialog::KeyHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  if (code == HC_ACTION && wparam == PM_REMOVE && g_scanWindow && msg->message >= WM_KEYFIRST &&
      msg->message <= WM_KEYLAST)
    g_scanWindow->ReadScanKey(*msg);
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

void MainDialog::ReadScanKey(MSG& msg) {
  // Not the station's, nor a box's over the window; and nothing while the
  // window waits on the instrument (it takes no input then).
  if (!hwnd_ || shell_.Blocking() || (msg.hwnd != hwnd_ && !::IsChild(hwnd_, msg.hwnd))) return;
  // A badge scanned into the operator's field is a name, not a number.
  if (!app_.ScannerArmed() || ::GetFocus() == operator_) {
    HandOn(scanKeys_.Flush());
    ArmScanTimer();
    return;
  }
  using Kind = ScanKeys<MSG>::Kind;
  const bool ctrlOrAlt = (::GetKeyState(VK_CONTROL) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000);
  Kind kind = Kind::Other;
  char c = 0;
  switch (msg.message) {
    case WM_KEYDOWN: {
      const auto vk = static_cast<UINT>(msg.wParam);
      // A scanner types capitals and symbols with Shift: the Shift key
      // ends no burst. A character key is judged by its character (the
      // WM_CHAR that the dialog makes of it next).
      // (A character sent as such, VK_PACKET, is judged by its WM_CHAR too.)
      if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT || vk == VK_CAPITAL || vk == VK_PACKET) return;
      const UINT typed = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0x7FFF;
      if (!ctrlOrAlt && typed >= 0x20 && typed <= 0x7E) return;
      if (!ctrlOrAlt && vk == VK_RETURN) kind = Kind::Enter;
      break;
    }
    case WM_CHAR:
      // Control characters (Ctrl with a letter, Enter in a control that
      // takes it) were judged at their key.
      if (msg.wParam < 0x20 || msg.wParam > 0x7E) return;
      kind = Kind::Char;
      c = static_cast<char>(msg.wParam);
      break;
    case WM_SYSKEYDOWN: break;  // Alt with a key, F10
    default: return;            // key releases, dead keys, Alt's characters
  }
  auto press = scanKeys_.Pressed(kind, c, msg, now_());
  HandOn(press.handOn);
  ArmScanTimer();
  if (press.kept) {
    // Taken from the loop: it dispatches nothing.
    msg.message = WM_NULL;
    msg.wParam = msg.lParam = 0;
  }
  if (press.scan) {
    scans_.push_back(std::move(*press.scan));
    shell_.Post(kScannedMessage, 0);
  }
}

void MainDialog::HandOn(const std::vector<MSG>& keys) {
  // Straight to the control with the focus, ahead of the key being read,
  // as if typed now (only characters are ever held); while the focus is
  // outside the window (it is not the active one), to the control it was
  // typed into.
  for (const MSG& key : keys) {
    HWND to = ::GetFocus();
    if (!to || (to != hwnd_ && !::IsChild(hwnd_, to))) to = ::IsWindow(key.hwnd) ? key.hwnd : nullptr;
    if (to) ::SendMessageW(to, key.message, key.wParam, key.lParam);
  }
}

void MainDialog::ArmScanTimer() {
  const auto deadline = scanKeys_.Deadline();
  if (!deadline) {
    ::KillTimer(hwnd_, kScanTimer);
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now_()).count();
  ::SetTimer(hwnd_, kScanTimer, static_cast<UINT>(std::clamp<long long>(wait, USER_TIMER_MINIMUM, 1000)), nullptr);
}

void MainDialog::OnScanTimer() {
  // Keys held when a wait on the instrument began go with the rest of the
  // input of that time.
  if (shell_.Blocking()) {
    scanKeys_.Flush();
  } else {
    HandOn(scanKeys_.Tick(now_()));
  }
  ArmScanTimer();
}

void MainDialog::NoteLayout() {
  const DialogDef& def = res::MainDialog();
  const TemplateLayout layout = LayOutShown(def, options_.service);
  const Stretch stretch = StretchAround(def, layout, options_.service, res::IDC_LOG, kLeastLogHeight);
  laidOut_ = {0, 0, layout.w, layout.h};
  shrink_ = stretch.shrinkH;
  // The dialog made its controls in template order, each below the last.
  std::size_t i = 0;
  for (HWND c = ::GetWindow(hwnd_, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT), ++i) {
    if (i >= def.controls.size() || (def.controls[i].id != kNoId && ::GetDlgCtrlID(c) != def.controls[i].id)) {
      placed_.clear();  // not the template's order: the controls keep their places
      return;
    }
    Anchor anchor = stretch.anchors[i];
    // A combo box's window height is its dropped-down list's: it is only
    // ever moved.
    if (def.controls[i].kind == Ctl::Combo) {
      if (anchor.x == Follow::Grow) anchor.x = Follow::Stay;
      if (anchor.y == Follow::Grow) anchor.y = Follow::Stay;
    }
    placed_.push_back({c, layout.places[i], anchor});
  }
  if (i != def.controls.size()) placed_.clear();
}

RECT MainDialog::Pixels(const DuRect& r) const {
  RECT px{r.x, r.y, r.x + r.w, r.y + r.h};
  ::MapDialogRect(hwnd_, &px);
  return px;
}

SIZE MainDialog::LeastSize() const {
  RECT least = Pixels({0, 0, laidOut_.w, laidOut_.h - shrink_});
  ::AdjustWindowRectEx(&least, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), ::GetMenu(hwnd_) != nullptr,
                       static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  return {least.right - least.left, least.bottom - least.top};
}

void MainDialog::FollowSize() {
  if (placed_.empty()) return;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const RECT laidOut = Pixels(laidOut_), least = Pixels({0, 0, 0, laidOut_.h - shrink_});
  const int dx = std::max<int>(0, client.right - laidOut.right);
  const int dy = std::max<int>(least.bottom, client.bottom) - laidOut.bottom;
  auto follow = [](Follow f, LONG& from, LONG& to, int by) {
    if (f == Follow::Move) from += by;
    if (f != Follow::Stay) to += by;
  };
  HDWP moves = ::BeginDeferWindowPos(static_cast<int>(placed_.size()));
  for (const Placed& p : placed_) {
    // Every control, also one that stays: after a change of scaling the
    // system has moved them all.
    RECT r = Pixels(p.at);
    follow(p.anchor.x, r.left, r.right, dx);
    follow(p.anchor.y, r.top, r.bottom, dy);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (p.anchor.x != Follow::Grow && p.anchor.y != Follow::Grow) flags |= SWP_NOSIZE;
    if (moves)
      moves = ::DeferWindowPos(moves, p.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
  }
  if (moves) ::EndDeferWindowPos(moves);
  // Frames and the tab's pages are drawn over what was behind them.
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainDialog::FitWorkArea() {
  if (placed_.empty()) return;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  RECT work = monitor.rcWork;
  // On the primary monitor, the work area as the system parameters keep
  // it: Windows keeps both alike, Wine updates only this one when a
  // program sets it (as the window's tests do, for a laptop's taskbar).
  if (monitor.dwFlags & MONITORINFOF_PRIMARY) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT outer;
  ::GetWindowRect(hwnd_, &outer);
  const int height = std::max<int>(LeastSize().cy, std::min<int>(outer.bottom - outer.top, work.bottom - work.top));
  // (Placed by the system before the menu bar made it taller, it may reach
  // below the work area while it fits it.)
  if (height == outer.bottom - outer.top && outer.top >= work.top && outer.bottom <= work.bottom) return;
  // Lower, the log giving up the room, and again in the middle of the work
  // area (below its top edge when even the least height does not fit).
  const int width = outer.right - outer.left;
  const int x = std::max<int>(work.left, work.left + (work.right - work.left - width) / 2);
  const int y = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);
  ::SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainDialog::OnTick() {
  ShowProgressText();
  if (options_.stopSignals && !signalled_) {
    if (int sig = options_.stopSignals->Take()) {
      signalled_ = sig;
      closeOwed_ = true;
    }
  }
  // Inside a wait on the instrument the exchange owns the line: the close
  // and the look at the port come at the first tick after it, and a close
  // owed to a signal cuts the wait short.
  if (shell_.Blocking()) {
    if (closeOwed_) app_.StopWaiting();
    return;
  }
  if (closeOwed_) {
    // Without a question, unlike the close box: nobody is there to answer.
    closeOwed_ = false;
    app_.CloseNow();
    return;
  }
  app_.OnPortProbe();
}

void MainDialog::AddPortTip() {
  HWND combo = ::GetDlgItem(hwnd_, res::IDC_PORT);
  tips_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, Instance(), nullptr);
  if (!tips_ || !combo) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = hwnd_;
  tool.uId = reinterpret_cast<UINT_PTR>(combo);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  ::SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  ::SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 600);
}

void MainDialog::PortTip(NMTTDISPINFOW& info) {
  // What the system knows of the chosen port: the adapter's USB ids and
  // serial number, and the driver's name for it. Asked when the tip shows.
  tipText_.clear();
  const std::string name = app_.Window().Text(res::IDC_PORT);
  if (auto ports = ListPorts()) {
    for (const PortInfo& p : *ports)
      if (p.path == name) tipText_ = Widen(p.description);
  }
  info.lpszText = tipText_.empty() ? nullptr : tipText_.data();
}

void MainDialog::PlacePages() {
  HWND tab = ::GetDlgItem(hwnd_, res::IDC_TAB);
  if (!tab) return;
  // The tab's display area, below the strip of its items (which the
  // program's initialisation inserted).
  RECT client;
  ::GetClientRect(tab, &client);
  ::SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&client));
  for (auto& page : pages_) {
    if (page) {
      ::MoveWindow(page->Hwnd(), client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    }
  }
}

void MainDialog::HostPages() {
  HWND tab = ::GetDlgItem(hwnd_, res::IDC_TAB);
  if (!tab) return;
  // The pages' own face ("System") would not fit the tab; they take the
  // window's font, which also makes their dialog units the window's.
  const TemplateOptions font = HostFont(res::MainDialog());
  for (int i = 0; i < 4; ++i) {
    Dialog& model = app_.Page(i);
    TemplateOptions o = font;
    o.showAll = options_.service;
    std::vector<std::uint32_t> tmpl = BuildDialogTemplate(model.Def(), o);
    HWND page =
        ::CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), tab, PageProc, 0);
    if (!page) continue;
    auto view = std::make_unique<DialogWindow>(model, page, options_.service);
    view->dialogShown = [page](bool shown) { ::ShowWindow(page, shown ? SW_SHOW : SW_HIDE); };
    ::SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(view.get()));
    ::ShowWindow(page, model.Visible() ? SW_SHOW : SW_HIDE);
    pages_[static_cast<std::size_t>(i)] = std::move(view);
  }
}

void MainDialog::ContextMenu(LPARAM at, bool log) {
  const HWND list = main_->Control(res::IDC_LOG);
  POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  if (at == -1) {  // Shift+F10 or the menu key: at the control itself
    RECT r{};
    ::GetWindowRect(log ? list : hwnd_, &r);
    p = {r.left, r.top};
  }
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  const bool picked = ::SendMessageW(list, LB_GETSELCOUNT, 0, 0) > 0;
  AppendRows(menu, log ? std::span<const MenuRow>(kLogMenu) : std::span<const MenuRow>(kWindowMenu), options_.service,
             picked ? 0u : static_cast<UINT>(kLogCopy));
  if (!app_.CanRunTestPlan()) ::EnableMenuItem(menu, kRunTestPlan, MF_BYCOMMAND | MF_GRAYED);
  const auto chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr));
  ::DestroyMenu(menu);
  Command(chosen);
}

void MainDialog::Command(UINT id) {
  switch (id) {
    case kLogCopy: CopyLog(); break;
    case kLogSelectAll: SelectAllLog(); break;
    case kOpenStation: {
      // Beside this window, with its record: the station's rows and the
      // server's news go where this window's do.
      StationWindowArgs args;
      args.record = app_.GetRecord();
      args.link = options_.stationLink;
      OpenStationWindow(hwnd_, args);
      break;
    }
    case kOpenRecords: OpenRecords(); break;
    // Nothing while no unit is connected or one is busy.
    case kRunTestPlan: app_.OnRunTestPlan(); break;
    case kAbout: app_.OnSysCommand(res::IDM_ABOUTBOX); break;
    default: break;
  }
}

void MainDialog::OpenRecords() {
  // The window's record: what this window and the verbs wrote on this PC.
  if (!records_) {
    records::Record* record = app_.GetRecord();
    records_ =
        std::make_unique<RecordsWindow>(record ? record->store() : nullptr, [this] { return shell_.Blocking(); });
  }
  records_->Show(hwnd_);
}

LRESULT CALLBACK MainDialog::LogKeys(HWND w, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR self) {
  // A list box has no keys of its own for copying.
  if (msg == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000)) {
    auto* dialog = reinterpret_cast<MainDialog*>(self);
    if (wparam == 'C' || wparam == VK_INSERT) {
      dialog->CopyLog();
      return 0;
    }
    if (wparam == 'A') {
      dialog->SelectAllLog();
      return 0;
    }
  }
  return ::DefSubclassProc(w, msg, wparam, lparam);
}

void MainDialog::CopyLog() { PutOnClipboard(hwnd_, PickedLines(main_->Control(res::IDC_LOG))); }

void MainDialog::SelectAllLog() { ::SendMessageW(main_->Control(res::IDC_LOG), LB_SETSEL, TRUE, -1); }

void MainDialog::OnDestroy() {
  if (keyHook_) ::UnhookWindowsHookEx(keyHook_);
  keyHook_ = nullptr;
  if (g_scanWindow == this) g_scanWindow = nullptr;
  ::KillTimer(hwnd_, kScanTimer);
  if (main_) ::RemoveWindowSubclass(main_->Control(res::IDC_LOG), &MainDialog::LogKeys, kLogSubclass);
  if (main_) ::RemoveWindowSubclass(main_->Control(res::IDC_PROGRESS), &MainDialog::ProgressPaint, kLogSubclass);
  records_.reset();
  placed_.clear();
  ::KillTimer(hwnd_, kTickTimer);
  shell_.SetWindow(nullptr);
  for (auto& page : pages_) {
    if (page) ::SetWindowLongPtrW(page->Hwnd(), DWLP_USER, 0);
    page.reset();
  }
  main_.reset();
}

// --- the front end ---

int RunWin32FrontEnd(const FrontEndOptions& options) {
  if (options.station) {
    StationWindowArgs args;
    args.record = options.record;
    args.link = options.stationLink;
    args.stopSignals = options.stopSignals;
    args.startLines = SettingsNoteLines(options.settingsNotes);
    return RunStationWindow(args);
  }
  INITCOMMONCONTROLSEX icc{sizeof icc,
                           ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  // The file chooser is a COM client.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  auto images = MakeImageLoader();
  Win32Shell shell;
  int rc = 0;
  {
    CProductionDlg dlg(shell, *images, options.link);
    dlg.SetRecord(options.record);
    MainDialog window(dlg, shell, options);
    if (window.Run() == -1) {
      std::fprintf(stderr, "zvtool: cannot create the window: %s\n",
                   ErrorText("DialogBoxIndirectParam", ::GetLastError()).c_str());
      rc = 1;
    } else if (window.Signalled()) {
      rc = 128 + window.Signalled();
    }
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return rc;
}

}  // namespace zv::win

namespace zv {

namespace {

UINT g_consoleCodePage = 0;  // the console's output code page before ours

void RestoreConsoleCodePage() {
  if (g_consoleCodePage) ::SetConsoleOutputCP(g_consoleCodePage);
}

}  // namespace

void PrepareConsole() {
  // The console of the program that started us, if any, is joined whatever
  // our output is: its Ctrl+C, Ctrl+Break and close reach us only so, also
  // when both streams are redirected ("zvtool upgrade … > log.txt 2>&1").
  // Redirected output (a file, a pipe) is used as it is; a stream that has
  // none goes to that console ("zvtool ports > list.txt" still shows its
  // errors there). (Windows gives a window program neither a console nor
  // its handles; Wine gives it both, and then there is nothing to join.)
  const bool outMissing = ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN;
  const bool errMissing = ::GetFileType(::GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_UNKNOWN;
  // (It fails when there is no such console, or when we are on one already.)
  ::AttachConsole(ATTACH_PARENT_PROCESS);
  if (outMissing && !std::freopen("CONOUT$", "w", stdout)) return;
  if (errMissing && !std::freopen("CONOUT$", "w", stderr)) return;
  // The program's text is UTF-8: a console it writes to shows it so, and
  // gets its own code page back when the program ends, for the prompt and
  // the programs after it.
  auto console = [](std::FILE* stream) {
    DWORD mode = 0;
    const int fd = _fileno(stream);
    return fd >= 0 && ::GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode);
  };
  const bool outConsole = console(stdout), errConsole = console(stderr);
  const bool onConsole = outConsole || errConsole;
  // Unbuffered, the C runtime hands a console one character a call: slow,
  // and a UTF-8 character split over calls comes out as several wrong ones.
  // Each console stream gets a buffer instead: the command line's display
  // flushes its lines as it writes them, and a thread flushes whatever
  // else is written (a window's messages) within a tenth of a second.
  if (outConsole) std::setvbuf(stdout, nullptr, _IOFBF, 16384);
  if (errConsole) std::setvbuf(stderr, nullptr, _IOFBF, 16384);
  if (onConsole) {
    try {
      std::thread([] {
        for (;;) {
          ::Sleep(100);
          std::fflush(stdout);
          std::fflush(stderr);
        }
      }).detach();
    } catch (const std::system_error&) {
      std::setvbuf(stdout, nullptr, _IONBF, 0);
      std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
  }
  const UINT before = ::GetConsoleOutputCP();
  if (onConsole && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    g_consoleCodePage = before;
    std::atexit(&RestoreConsoleCodePage);
  }
}

int RunFrontEnd(int&, char**, const FrontEndOptions& options) { return win::RunWin32FrontEnd(options); }

void ShowStartError(int&, char**, const std::string& line) {
  const std::string text = std::string(text::kSettingsStopTool) + "\n" + line;
  ::MessageBoxW(nullptr, win::Widen(text).c_str(), win::Widen(std::string(res::MainDialog().caption)).c_str(),
                MB_OK | MB_ICONERROR);
}

}  // namespace zv
