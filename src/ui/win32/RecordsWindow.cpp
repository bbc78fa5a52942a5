/*
 * Runs the window that lists stored records under a set of filter fields, and a second window that
 * shows one unit's history as a tree. A change in a filter goes through Reload() to the view as a
 * request; when the view's thread has something ready it wakes the window, and Delivered() redraws
 * what the returned flags name. List rows are inserted in the view's order, so a list index is
 * also the view's row number. The handles are set from WM_INITDIALOG on and cleared in WM_DESTROY,
 * so Show() can build the window anew; Build() has to come before Place() and Reload(), which do
 * nothing without the list.
 */
#include "ui/win32/RecordsWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "platform/UiQueue.h"
#include "platform/win32/WinText.h"
#include "records/RecordStore.h"
#include "records/ViewText.h"
#include "res/Template.h"
#include "res/Templates.h"
#include "texts/RecordsViewText.h"
#include "ui/win32/DialogTemplate.h"
#include "ui/win32/StationRows.h"

namespace zv::win {
namespace {

namespace words = text::records_view;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

// In dialog units of the window's 宋体 9 point: about 1000 x 520 pixels at
// first, as the Qt window opens; no smaller than its bars need.
constexpr int kWidth = 660, kHeight = 340;
constexpr int kMinWidth = 480, kMinHeight = 160;
constexpr int kMargin = 7, kRow = 14, kGap = 4, kStatus = 10;

// kFromId to kStationId must stay one unbroken run: WM_COMMAND tests it as a range, and an edit
// field numbered outside it would not start a read. Starting at 100 keeps clear of the system's
// IDOK (1) and IDCANCEL (2).
enum : int {
  kFromId = 100,
  kToId,
  kModelId,
  kFailedId,
  kSerialId,
  kPortId,
  kStationId,
  kRefreshId,
  kExportId,
  kReportId,
  kListId,
  kStatusId,
  kTreeId,
};

// Keys for the window while it is open: Tab between its controls, Escape
// closes it. The main window's modal loop knows only its own dialog.
thread_local RecordsWindow* t_keyed = nullptr;

// The buffer has one character more than the reported length, for the terminator that
// GetWindowTextW writes. The length may be reported too large, so the text is cut to the count
// really copied, which drops the terminator as well.
std::string TextOf(HWND w) {
  const int n = ::GetWindowTextLengthW(w);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(std::max(::GetWindowTextW(w, text.data(), n + 1), 0)));
  return Narrow(text);
}

RecordsView::Options ViewOptions(const RecordsWindowHooks& hooks) {
  RecordsView::Options o;
  o.limit = hooks.limit;
  o.reportFolder = hooks.reportFolder;
  o.beforeRead = hooks.beforeRead;
  o.openInBrowser = hooks.openInBrowser ? hooks.openInBrowser : [](const std::string& path) {
    // The system's handler of .html files: the operator's browser.
    const auto done = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number dressed as a handle: above 32 is success, 32 and below an
    // error code, such as 2 for a file not found.
    return done > 32;
  };
  return o;
}

// A dialog's answer to a notification.
INT_PTR Answer(HWND dialog, LRESULT result) {
  ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  // TRUE makes the dialog manager pass DWLP_MSGRESULT on to the control. The result returned
  // directly would only be read as "handled", and the control would never see it.
  return TRUE;
}

// A day field is read once it is whole (or cleared), not at every digit.
bool WholeDay(HWND field) {
  // With a ten-character day, lengths 1 to 9 start no read and the tenth character does. Deleting
  // one character again leaves the last request standing until the field is whole or empty.
  // Whether the text is a real day is not judged here.
  const int n = ::GetWindowTextLengthW(field);
  return n == 0 || n >= 10;
}

}  // namespace

// ViewOptions() reads hooks before it is moved into hooks_. Members are initialised in the order
// of their declaration, so view_ has to stay declared ahead of hooks_.
RecordsWindow::RecordsWindow(records::RecordStore* store, std::function<bool()> waiting, Hooks hooks)
    : view_(store, ViewOptions(hooks)), hooks_(std::move(hooks)), waiting_(std::move(waiting)) {}

// DestroyWindow sends WM_DESTROY before it returns, so Handle() still runs on a whole object, with
// view_ alive, and clears the handles. It works only on the thread that created the windows.
RecordsWindow::~RecordsWindow() {
  if (history_) ::DestroyWindow(history_);
  if (hwnd_) ::DestroyWindow(hwnd_);
}

// Creates the window at the first call or after it was closed; otherwise reads again and brings it
// to the front, restored if it was minimised.
void RecordsWindow::Show(HWND owner) {
  if (!hwnd_) {
    const INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    // The control list is empty on purpose: Build() makes the controls by hand, because Place()
    // moves them with the window's size.
    static const DialogDef def{0, words::kTitle, res::MainDialog().font, 9, kWidth, kHeight, false, {}};
    TemplateOptions o;
    o.resizable = true;
    o.minimizeBox = true;
    std::vector<std::uint32_t> tmpl = BuildDialogTemplate(def, o);
    ::CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), owner, Proc,
                                 reinterpret_cast<LPARAM>(this));
    // hwnd_ was set by Proc during WM_INITDIALOG, not from the call's return value. Still null
    // means that creation failed, and the next Show() tries again.
    if (!hwnd_) return;
  } else {
    Reload(true);  // brought up again: the line's server is asked again too
  }
  ::ShowWindow(hwnd_, ::IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(hwnd_);
}

INT_PTR CALLBACK RecordsWindow::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    // Set before Handle() sees the message, since everything it does for WM_INITDIALOG works on
    // hwnd_.
    reinterpret_cast<RecordsWindow*>(lparam)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<RecordsWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages sent ahead of WM_INITDIALOG find no object yet and get the default handling.
  return self ? self->Handle(msg, wparam, lparam) : FALSE;
}

// A hook procedure gets no pointer of its own, so it finds the window through t_keyed, which is
// per thread like the hook itself.
LRESULT CALLBACK RecordsWindow::KeyHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  RecordsWindow* self = t_keyed;
  // Only messages being removed from the queue count; one merely peeked at would be acted on
  // twice. Keys for other windows, and all keys while waiting_() holds, go on unchanged to the
  // loop that fetched them.
  if (code == HC_ACTION && wparam == PM_REMOVE && self && self->hwnd_ && msg->message >= WM_KEYFIRST &&
      msg->message <= WM_KEYLAST && (msg->hwnd == self->hwnd_ || ::IsChild(self->hwnd_, msg->hwnd)) &&
      !(self->waiting_ && self->waiting_()) && ::IsDialogMessageW(self->hwnd_, msg)) {
    // IsDialogMessageW has already dispatched the key. Blanking it keeps the loop that fetched it
    // from handling it a second time.
    msg->message = WM_NULL;
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

INT_PTR RecordsWindow::Handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The view's thread finished something: a registered message, outside
  // the range the main window holds back while it waits on its instrument.
  if (msg == UiQueue::WakeMessage()) {
    Delivered();
    return TRUE;
  }
  // The wake message gets its number at run time, so it cannot be a case label and is tested ahead
  // of the switch.
  switch (msg) {
    case WM_INITDIALOG:
      icon_.Put(hwnd_);
      Build();
      Place();
      // Connected before the first Reload(), so that the wake-up for that read has a window to go
      // to.
      view_.Done().NotifyWindow(hwnd_);
      Reload(true);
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
      // The smallest size is meant for the client area. AdjustWindowRectEx adds the frame and
      // caption around it, moving left and top below zero, so the outer size is the difference of
      // the edges.
      info->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam), code = HIWORD(wparam);
      // Edits that report a change while Build() is still making controls must not start a read.
      if (code == EN_CHANGE && !loading_) {
        if ((id == kFromId || id == kToId) && !WholeDay(reinterpret_cast<HWND>(lparam))) return TRUE;
        if (id >= kFromId && id <= kStationId) Reload();
        return TRUE;
      }
      if (code == BN_CLICKED) {
        switch (id) {
          case kFailedId: Reload(); return TRUE;
          case kRefreshId: Reload(true); return TRUE;
          case kExportId: Export(); return TRUE;
          case kReportId: Report(); return TRUE;
          default: break;
        }
      }
      // Escape arrives as IDCANCEL with a code of 0, the same as BN_CLICKED, so it passes through
      // the button switch above and is caught here. A modeless dialog is ended with DestroyWindow,
      // not EndDialog.
      if (id == IDCANCEL) {
        ::DestroyWindow(hwnd_);
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: return Notify(*reinterpret_cast<const NMHDR*>(lparam), lparam);
    case WM_CLOSE: ::DestroyWindow(hwnd_); return TRUE;
    case WM_DESTROY:
      // What is under way is of no use to a window that is gone.
      view_.Done().NotifyWindow(nullptr);
      view_.Drop();
      if (keys_) ::UnhookWindowsHookEx(keys_);
      keys_ = nullptr;
      if (t_keyed == this) t_keyed = nullptr;
      // HistoryProc clears history_ and historyTree_ as that window goes.
      if (history_) ::DestroyWindow(history_);
      // The next Build() appends its labels again, and Place() picks them by index from 0; old
      // entries left here would shift them.
      labels_.clear();
      // Null handles are what Show(), Place(), Reload() and Delivered() test to know that there is
      // no window.
      hwnd_ = from_ = to_ = failed_ = model_ = serial_ = port_ = station_ = nullptr;
      refresh_ = export_ = report_ = list_ = status_ = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

INT_PTR RecordsWindow::Notify(const NMHDR& hdr, LPARAM lparam) {
  if (hdr.hwndFrom != list_) return FALSE;
  switch (hdr.code) {
    case LVN_COLUMNCLICK:
      view_.SortBy(static_cast<std::size_t>(reinterpret_cast<const NMLISTVIEW*>(lparam)->iSubItem));
      Draw();
      return TRUE;
    case NM_DBLCLK: {
      // A double click below the last row reports item -1.
      const int row = reinterpret_cast<const NMITEMACTIVATE*>(lparam)->iItem;
      if (row >= 0) OpenHistory(row);
      return TRUE;
    }
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
      // The list asks once for the whole control; only this answer makes it ask again for each
      // row, where the colour can be set.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return Answer(hwnd_, CDRF_NOTIFYITEMDRAW);
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // A failed row in the station's failure red, every cell of it.
        const auto row = static_cast<std::size_t>(draw->nmcd.dwItemSpec);
        if (row < view_.Rows())
          if (auto colour = ColourOf(view_.ToneOf(row))) draw->clrText = *colour;
        return Answer(hwnd_, CDRF_DODEFAULT);
      }
      return Answer(hwnd_, CDRF_DODEFAULT);
    }
    case LVN_GETINFOTIPW: {
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(lparam);
      // The first column's tip: every line the operation logged.
      const auto row = static_cast<std::size_t>(tip->iItem);
      if (row < view_.Rows() && tip->cchTextMax > 0) {
        const std::wstring text = Widen(view_.TipOf(row));
        // cchTextMax counts the terminator too. With room for 8 and a text of 20 characters, 7 are
        // copied and the NUL goes to index 7.
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(tip->cchTextMax - 1));
        std::copy_n(text.c_str(), n, tip->pszText);
        tip->pszText[n] = L'\0';
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

RECT RecordsWindow::Units(int x, int y, int w, int h) const {
  RECT r{x, y, x + w, y + h};
  ::MapDialogRect(hwnd_, &r);
  return r;
}

// Makes the controls with no size; Place() gives them one. Child windows are stacked in the order
// they are made, and Tab follows that order, so moving a line here changes the keyboard path.
void RecordsWindow::Build() {
  // Controls made by hand start with the system font, so each is given the one the dialog manager
  // made from the template.
  const auto font = ::SendMessageW(hwnd_, WM_GETFONT, 0, 0);
  auto make = [&](DWORD exStyle, const wchar_t* cls, const std::string& text, DWORD style, int id) {
    HWND w = ::CreateWindowExW(exStyle, cls, Widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
    if (w) ::SendMessageW(w, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return w;
  };
  loading_ = true;
  auto field = [&](const char* label, const char* hint, int id) {
    // Place() relies on this order of labels: from, to, model, serial, port, station are 0 to 5.
    // The check box carries its own text and adds none.
    labels_.push_back(make(0, L"STATIC", label, SS_LEFT | SS_NOPREFIX, -1));
    HWND edit = make(WS_EX_CLIENTEDGE, L"EDIT", "", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, id);
    if (hint) ::SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Widen(hint).c_str()));
    return edit;
  };
  from_ = field(words::kFrom, words::kDayHint, kFromId);
  to_ = field(words::kTo, words::kDayHint, kToId);
  model_ = field(words::kModel, nullptr, kModelId);
  failed_ = make(0, L"BUTTON", words::kFailedOnly, BS_AUTOCHECKBOX | WS_TABSTOP, kFailedId);
  serial_ = field(words::kSerial, words::kSerialHint, kSerialId);
  port_ = field(words::kPort, nullptr, kPortId);
  station_ = field(words::kStation, nullptr, kStationId);
  refresh_ = make(0, L"BUTTON", words::kRefresh, BS_PUSHBUTTON | WS_TABSTOP, kRefreshId);
  export_ = make(0, L"BUTTON", words::kExport, BS_PUSHBUTTON | WS_TABSTOP, kExportId);
  report_ = make(0, L"BUTTON", words::kReport, BS_PUSHBUTTON | WS_TABSTOP, kReportId);
  list_ = make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, kListId);
  ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER | LVS_EX_GRIDLINES);
  for (std::size_t c = 0; c < records::kViewColumns.size(); ++c) {
    std::wstring heading = Widen(records::kViewColumns[c]);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = heading.data();
    // A starting width only; Draw() fits the columns to their contents.
    col.cx = 80;
    // Comes back as iSubItem in LVN_COLUMNCLICK, where it is the column handed to SortBy().
    col.iSubItem = static_cast<int>(c);
    ::SendMessageW(list_, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  status_ = make(0, L"STATIC", "", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kStatusId);
  loading_ = false;
}

void RecordsWindow::Place() {
  // A WM_SIZE can come when the controls are not there; WM_INITDIALOG calls Place() itself once
  // they are.
  if (!list_) return;
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // Measuring a long stretch once keeps the rounding small. If 1000 units are 1750 pixels, px(7)
  // is 7 * 1750 / 1000 = 12.
  const RECT one = Units(0, 0, 1000, 1000);  // a thousand units each way, in pixels
  auto px = [&](int du) { return du * one.right / 1000; };
  auto py = [&](int du) { return du * one.bottom / 1000; };
  const int w = client.right, h = client.bottom, m = px(kMargin), top = py(kMargin), gap = px(kGap);
  const int row = py(kRow), status = py(kStatus);
  // The moves are collected and applied together, which spares the window a repaint for each
  // control. 24 is only a starting capacity. DeferWindowPos may return a new handle, or null on
  // failure, after which the remaining moves and the final call are skipped.
  HDWP moves = ::BeginDeferWindowPos(24);
  auto put = [&](HWND c, int x, int y, int cx, int cy) {
    if (moves)
      moves =
          ::DeferWindowPos(moves, c, nullptr, x, y, std::max(cx, 0), std::max(cy, 0), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // Two bars, each a run of label and field from the left; the serial
  // number's field takes what the second bar leaves.
  struct Cell {
    HWND label;
    HWND control;
    int labelDu, controlDu;  // 0: the rest
  };
  const int y2 = top + row + py(kGap);
  auto bar = [&](int y, const std::vector<Cell>& cells, int rightDu) {
    int fixed = 0;
    for (const Cell& c : cells) fixed += px(c.labelDu) + px(c.controlDu) + (c.label ? gap : 0) + gap;
    // In a client area 660 units wide, the second bar has 248 units of fixed parts and 150 kept
    // for buttons: 660 - 14 - 248 - 150 leaves 248 for the serial field. It never gets less than
    // 40.
    const int rest = std::max(w - 2 * m - fixed - px(rightDu), px(40));
    int x = m;
    for (const Cell& c : cells) {
      if (c.label) {
        put(c.label, x, y + py(2), px(c.labelDu), py(10));
        x += px(c.labelDu) + gap;
      }
      const int cw = c.controlDu ? px(c.controlDu) : rest;
      put(c.control, x, y, cw, row);
      x += cw + gap;
    }
  };
  bar(top,
      {{labels_[0], from_, 30, 56}, {labels_[1], to_, 10, 56}, {labels_[2], model_, 22, 56}, {nullptr, failed_, 0, 40}},
      0);
  // The 150 units at the right hold three buttons of 46 with two gaps of 4, and one more gap
  // before them. A wider button needs a larger figure here.
  bar(y2, {{labels_[3], serial_, 30, 0}, {labels_[4], port_, 22, 90}, {labels_[5], station_, 22, 60}}, 150);
  const int button = px(46);
  put(refresh_, w - m - 3 * button - 2 * gap, y2, button, row);
  put(export_, w - m - 2 * button - gap, y2, button, row);
  put(report_, w - m - button, y2, button, row);
  // The list takes the height; the line under it says what it shows.
  const int listTop = y2 + row + py(kGap);
  // At 340 units high the list starts at 43 and is 340 - 7 - 43 - 10 - 4 = 276 high. It ends at
  // 319, one gap above the status line at 323.
  put(list_, m, listTop, w - 2 * m, h - top - listTop - status - py(kGap));
  put(status_, m, h - top - status, w - 2 * m, status);
  if (moves) ::EndDeferWindowPos(moves);
}

// Each request carries all the criteria as the controls hold them now, so no earlier state has to
// be kept in step.
void RecordsWindow::Reload(bool askLine) {
  if (!list_) return;
  RecordsCriteria c;
  c.from = TextOf(from_);
  c.to = TextOf(to_);
  c.failedOnly = ::SendMessageW(failed_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  c.model = TextOf(model_);
  c.serial = TextOf(serial_);
  c.port = TextOf(port_);
  c.station = TextOf(station_);
  // Typed wrong: said at once, nothing shown. Else the rows shown stay and
  // the line says they are being read.
  if (!view_.Request(c, askLine))
    Draw();
  else
    ShowLine({});
}

void RecordsWindow::Delivered() {
  // The flags can come together, so each is tested by itself.
  const unsigned changed = view_.Deliver();
  if (!hwnd_) return;
  if (changed & RecordsView::kRows) Draw();
  if (changed & RecordsView::kHistory) ShowHistory(view_.History());
  // Report() greyed the button; it can be used again from here on.
  if (changed & RecordsView::kReport) {
    ::EnableWindow(report_, TRUE);
    ShowLine(view_.ReportLine());
  }
}

// Empties and refills the whole list, with painting off meanwhile so that it does not flicker.
void RecordsWindow::Draw() {
  ::SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  for (std::size_t i = 0; i < view_.Rows(); ++i) {
    const std::vector<std::string>& cells = view_.Cells(i);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::wstring text = Widen(cells[c]);
      LVITEMW item{};
      // The first cell inserts the row and carries its lParam; the others fill in text. The two
      // messages take the row number differently: inserting reads it from iItem, setting text
      // takes it as the message's first parameter.
      item.mask = LVIF_TEXT | (c == 0 ? LVIF_PARAM : 0);
      item.iItem = static_cast<int>(i);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      // The row's colour role, beside the colour it is drawn in.
      item.lParam = static_cast<LPARAM>(view_.ToneOf(i));
      ::SendMessageW(list_, c == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, c == 0 ? 0 : i,
                     reinterpret_cast<LPARAM>(&item));
    }
  }
  // Done after the rows are in, because the widths are measured from cells and headings.
  for (std::size_t c = 0; c < records::kViewColumns.size(); ++c)
    ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, c, LVSCW_AUTOSIZE_USEHEADER);
  // The sorted column's arrow, up or down.
  const HWND header = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
  for (std::size_t c = 0; c < records::kViewColumns.size(); ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    ::SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&item));
    // Both arrows are cleared on every column, so the one sorted before loses its arrow. The
    // format is read first to keep its other bits.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (c == view_.SortColumn()) item.fmt |= view_.Descending() ? HDF_SORTDOWN : HDF_SORTUP;
    ::SendMessageW(header, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&item));
  }
  ::SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list_, nullptr, TRUE);
  ::EnableWindow(export_, view_.Rows() > 0);
  ShowLine({});
}

// The view's own status always comes first; an extra line follows it after two spaces.
void RecordsWindow::ShowLine(const std::string& line) {
  ::SetWindowTextW(status_, Widen(line.empty() ? view_.Status() : view_.Status() + "  " + line).c_str());
}

// Asks the saveAs hook for the path if there is one, otherwise the system's chooser. An empty
// path, from either, ends the export with the status line untouched.
void RecordsWindow::Export() {
  std::string path;
  if (hooks_.saveAs) {
    path = hooks_.saveAs();
  } else {
    wchar_t file[MAX_PATH] = L"records.csv";
    // The chooser's filter: its words, then its pattern, each ended by a NUL.
    std::wstring filter = Widen(words::kCsvFiles) + L'\0' + L"*.csv" + L'\0';
    const std::wstring title = Widen(words::kExport);
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = hwnd_;
    // The filter list has to end with a second NUL. c_str() supplies it, after the one added
    // behind the pattern.
    o.lpstrFilter = filter.c_str();
    o.lpstrFile = file;
    o.nMaxFile = MAX_PATH;
    o.lpstrTitle = title.c_str();
    o.lpstrDefExt = L"csv";
    // NOCHANGEDIR keeps the chooser from moving the process's working directory, on which relative
    // paths depend.
    o.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (::GetSaveFileNameW(&o)) path = Narrow(file);
  }
  if (path.empty()) return;
  std::string line;
  view_.ExportCsv(path, &line);
  ShowLine(line);
}

void RecordsWindow::Report() {
  // Written off the window's thread; once is enough until it is there.
  view_.RequestReport();
  ::EnableWindow(report_, FALSE);
  ShowLine(words::kReportWriting);
}

// Shares the RecordsWindow object with the main procedure, but history_ is set only when the
// creating call returns, so messages during creation must not count on it.
INT_PTR CALLBACK RecordsWindow::HistoryProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    return TRUE;
  }
  auto* self = reinterpret_cast<RecordsWindow*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  switch (msg) {
    case WM_SIZE: {
      RECT client;
      ::GetClientRect(hwnd, &client);
      // The first sizes come before the tree exists; ShowHistory() fits it once by hand.
      if (self->historyTree_) ::MoveWindow(self->historyTree_, 0, 0, client.right, client.bottom, TRUE);
      return TRUE;
    }
    case WM_NOTIFY: {
      // The cast fits only custom-draw messages. Until the code is checked, just the common header
      // at its start is read.
      auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lparam);
      if (draw->nmcd.hdr.hwndFrom != self->historyTree_ || draw->nmcd.hdr.code != NM_CUSTOMDRAW) return FALSE;
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return Answer(hwnd, CDRF_NOTIFYITEMDRAW);
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        // Each item keeps its colour role: a failed run or step in the failure red.
        if (auto colour = ColourOf(static_cast<station::Tone>(draw->nmcd.lItemlParam))) draw->clrText = *colour;
      }
      return Answer(hwnd, CDRF_DODEFAULT);
    }
    case WM_COMMAND:
      if (LOWORD(wparam) != IDCANCEL) return FALSE;
      ::DestroyWindow(hwnd);
      return TRUE;
    case WM_CLOSE: ::DestroyWindow(hwnd); return TRUE;
    case WM_DESTROY:
      if (self->history_ == hwnd) self->history_ = self->historyTree_ = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

// Only asks for the history. The answer comes back through Delivered(), which calls ShowHistory().
void RecordsWindow::OpenHistory(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= view_.Rows()) return;
  view_.RequestHistory(static_cast<std::size_t>(row));
}

// One history window serves all units: a later call changes its title and refills the tree.
void RecordsWindow::ShowHistory(const UnitHistory& h) {
  if (!history_) {
    static const DialogDef def{0, words::kHistoryTitle, res::MainDialog().font, 9, 480, 220, false, {}};
    TemplateOptions o;
    o.resizable = true;
    std::vector<std::uint32_t> tmpl = BuildDialogTemplate(def, o);
    // Owned by the records window, so it stays above it.
    history_ = ::CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()), hwnd_,
                                            HistoryProc, reinterpret_cast<LPARAM>(this));
    if (!history_) return;
    icon_.Put(history_);
    historyTree_ = ::CreateWindowExW(
        0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0,
        0, 0, 0, history_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)), Instance(), nullptr);
    ::SendMessageW(historyTree_, WM_SETFONT, ::SendMessageW(hwnd_, WM_GETFONT, 0, 0), FALSE);
    RECT client;
    ::GetClientRect(history_, &client);
    ::MoveWindow(historyTree_, 0, 0, client.right, client.bottom, FALSE);
  }
  ::SetWindowTextW(history_, Widen(std::string(words::kHistoryTitle) + " - " + h.unit).c_str());
  ::SendMessageW(historyTree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  auto add = [&](HTREEITEM parent, const std::string& text, station::Tone tone) {
    std::wstring wide = Widen(text);
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = wide.data();
    // HistoryProc reads the tone back from here when it paints the item.
    ins.item.lParam = static_cast<LPARAM>(tone);
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageW(historyTree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  // An error goes in as the first line, ahead of whatever runs were read.
  if (!h.error.empty()) add(TVI_ROOT, words::kReadFailed + h.error, station::Tone::Failed);
  for (const UnitHistory::RunPart& run : h.runs) {
    HTREEITEM top = add(TVI_ROOT, run.heading, run.tone);
    for (std::size_t s = 0; s < run.steps.size(); ++s) {
      // A step's cells in one line, the empty ones left out.
      std::string line;
      // Cells "3", "" and "OK" become "3  OK"; the separator is added only once the line has text.
      for (const std::string& cell : run.steps[s])
        if (!cell.empty()) line += (line.empty() ? "" : "  ") + cell;
      // stepTones runs parallel to steps and must have an entry for each of them.
      add(top, line, run.stepTones[s]);
    }
    ::SendMessageW(historyTree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  }
  ::ShowWindow(history_, SW_SHOW);
  ::SetForegroundWindow(history_);
}

}  // namespace zv::win
