#include "ui/win32/RecordsWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "platform/win32/WinText.h"
#include "records/Recorder.h"
#include "records/ViewText.h"
#include "res/Template.h"
#include "ui/win32/DialogTemplate.h"

namespace zv::win {
namespace {

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// In dialog units of the window's 宋体 9 point: about 900 x 480 pixels at
// first, as the Qt window opens; no smaller than its bar needs.
constexpr int kWidth = 600, kHeight = 320;
constexpr int kMinWidth = 240, kMinHeight = 120;
constexpr int kMargin = 7, kRow = 14, kGap = 4, kLabel = 34, kButton = 50, kStatus = 10;

enum : int { kSerialId = 100, kRefreshId, kListId, kStatusId };

// Keys for the window while it is open: Tab between its controls, Escape
// closes it. The main window's modal loop knows only its own dialog.
thread_local RecordsWindow* t_keyed = nullptr;

}  // namespace

RecordsWindow::RecordsWindow(records::Recorder* recorder, std::function<bool()> waiting)
    : recorder_(recorder), waiting_(std::move(waiting)) {}

RecordsWindow::~RecordsWindow() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

void RecordsWindow::Show(HWND owner) {
  if (!hwnd_) {
    const INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    static const DialogDef def{0, "生产记录", "宋体", 9, kWidth, kHeight, false, {}};
    TemplateOptions o;
    o.resizable = true;
    o.minimizeBox = true;
    std::vector<std::uint32_t> tmpl = BuildDialogTemplate(def, o);
    ::CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), owner, Proc,
                                 reinterpret_cast<LPARAM>(this));
    if (!hwnd_) return;
  } else {
    Reload();
  }
  ::ShowWindow(hwnd_, ::IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(hwnd_);
}

INT_PTR CALLBACK RecordsWindow::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    reinterpret_cast<RecordsWindow*>(lparam)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<RecordsWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  return self ? self->Handle(msg, wparam, lparam) : FALSE;
}

LRESULT CALLBACK RecordsWindow::KeyHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  RecordsWindow* self = t_keyed;
  if (code == HC_ACTION && wparam == PM_REMOVE && self && self->hwnd_ && msg->message >= WM_KEYFIRST &&
      msg->message <= WM_KEYLAST && (msg->hwnd == self->hwnd_ || ::IsChild(self->hwnd_, msg->hwnd)) &&
      !(self->waiting_ && self->waiting_()) && ::IsDialogMessageW(self->hwnd_, msg)) {
    msg->message = WM_NULL;
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

INT_PTR RecordsWindow::Handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      icon_.Put(hwnd_);
      Build();
      Place();
      Reload();
      t_keyed = this;
      keys_ = ::SetWindowsHookExW(WH_GETMESSAGE, &RecordsWindow::KeyHook, nullptr, ::GetCurrentThreadId());
      ::SetFocus(serial_);
      return FALSE;  // the focus is set
    case WM_SIZE: Place(); return TRUE;
    case WM_GETMINMAXINFO: {
      RECT least = Units(0, 0, kMinWidth, kMinHeight);
      ::AdjustWindowRectEx(&least, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
      return TRUE;
    }
    case WM_COMMAND:
      if ((LOWORD(wparam) == kSerialId && HIWORD(wparam) == EN_CHANGE) ||
          (LOWORD(wparam) == kRefreshId && HIWORD(wparam) == BN_CLICKED)) {
        Reload();
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::DestroyWindow(hwnd_);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lparam);
      if (tip->hdr.hwndFrom != list_ || tip->hdr.code != LVN_GETINFOTIPW) return FALSE;
      // The first column's tip: every line the operation logged.
      const auto row = static_cast<std::size_t>(tip->iItem);
      if (row < logs_.size() && tip->cchTextMax > 0) {
        const std::wstring& text = logs_[row];
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
        std::copy_n(text.c_str(), n, tip->pszText);
        tip->pszText[n] = L'\0';
      }
      return TRUE;
    }
    case WM_CLOSE: ::DestroyWindow(hwnd_); return TRUE;
    case WM_DESTROY:
      if (keys_) ::UnhookWindowsHookEx(keys_);
      keys_ = nullptr;
      if (t_keyed == this) t_keyed = nullptr;
      hwnd_ = label_ = serial_ = refresh_ = list_ = status_ = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

RECT RecordsWindow::Units(int x, int y, int w, int h) const {
  RECT r{x, y, x + w, y + h};
  ::MapDialogRect(hwnd_, &r);
  return r;
}

void RecordsWindow::Build() {
  const auto font = ::SendMessageW(hwnd_, WM_GETFONT, 0, 0);
  auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    HWND w = ::CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (w) ::SendMessageW(w, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return w;
  };
  label_ = make(0, L"STATIC", L"序列号:", SS_LEFT | SS_NOPREFIX, -1);
  serial_ = make(WS_EX_CLIENTEDGE, L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, kSerialId);
  ::SendMessageW(serial_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"输入序列号或其一部分"));
  refresh_ = make(0, L"BUTTON", L"刷新", BS_PUSHBUTTON | WS_TABSTOP, kRefreshId);
  list_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, kListId);
  ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
  for (std::size_t c = 0; c < records::kViewColumns.size(); ++c) {
    std::wstring heading = Widen(records::kViewColumns[c]);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = heading.data();
    col.cx = 80;
    col.iSubItem = static_cast<int>(c);
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  status_ = make(0, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kStatusId);
}

void RecordsWindow::Place() {
  if (!list_) return;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const RECT one = Units(0, 0, 1000, 1000);  // a thousand units each way, in pixels
  auto px = [&](int du) { return du * one.right / 1000; };
  auto py = [&](int du) { return du * one.bottom / 1000; };
  const int w = client.right, h = client.bottom, m = px(kMargin), top = py(kMargin), gap = px(kGap);
  const int row = py(kRow), status = py(kStatus), label = px(kLabel), button = px(kButton);
  HDWP moves = ::BeginDeferWindowPos(5);
  auto put = [&](HWND c, int x, int y, int cx, int cy) {
    if (moves)
      moves =
          ::DeferWindowPos(moves, c, nullptr, x, y, std::max(cx, 0), std::max(cy, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The bar: "序列号:", the field taking the width, 刷新 at the right.
  put(label_, m, top + py(2), label, py(10));
  put(serial_, m + label + gap, top, w - 2 * m - label - button - 2 * gap, row);
  put(refresh_, w - m - button, top, button, row);
  // The list takes the height; the line under it says what it shows.
  put(list_, m, top + row + py(kGap), w - 2 * m, h - 2 * top - row - status - 2 * py(kGap));
  put(status_, m, h - top - status, w - 2 * m, status);
  if (moves) ::EndDeferWindowPos(moves);
}

void RecordsWindow::Reload() {
  if (!list_) return;
  ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  logs_.clear();
  if (!recorder_) {
    ::SetWindowTextW(status_, Widen(records::kViewCannotOpenText).c_str());
    return;
  }
  const int n = ::GetWindowTextLengthW(serial_);
  std::wstring typed(static_cast<std::size_t>(n) + 1, L'\0');
  typed.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(serial_, typed.data(), n + 1), 0)));
  std::string error;
  std::vector<records::Record> rows = recorder_->Query(records::ViewFilter(Narrow(typed)), &error);
  if (!error.empty()) {
    ::SetWindowTextW(status_, Widen(records::kViewReadFailedText + error).c_str());
    return;
  }
  ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  // Newest first: the operator looks for what just happened.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const records::Record& r = rows[rows.size() - 1 - i];
    const std::vector<std::string> cells = records::ViewCells(r);
    logs_.push_back(Widen(records::JoinLog(r.log)));
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::wstring text = Widen(cells[c]);
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(i);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      ::SendMessageW(list_, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, c == 0 ? 0 : i,
                     reinterpret_cast<LPARAM>(&item));
    }
  }
  for (std::size_t c = 0; c < records::kViewColumns.size(); ++c)
    ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE_USEHEADER);
  ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list_, nullptr, TRUE);
  ::SetWindowTextW(status_, Widen(records::ViewShownText(rows.size())).c_str());
}

}  // namespace zv::win
