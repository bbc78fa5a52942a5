// The program's headers come before <windows.h> (see Win32FrontEnd.h).
// clang-format off
#include "app/RecordsView.h"
#include "production/ImageLoader.h"
#include "production/Models.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "records/Record.h"
#include "station/Station.h"
#include "texts/StationText.h"
#include "texts/TestText.h"
#include "ui/win32/Win32FrontEnd.h"
#include "ui/win32/AppIcon.h"
#include "ui/win32/StationRows.h"
#include "ui/win32/StationWindow.h"
#include "ui/win32/Thumbnail.h"

#include <commctrl.h>
#include <dbt.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/SignalWatcher.h"
#include "platform/UiQueue.h"
#include "platform/win32/WinText.h"
// clang-format on

namespace zv::win {

namespace words = text::station;

COLORREF LinkInk(COLORREF hot, COLORREF face) {
  // Relative luminance and contrast as accessibility guidelines reckon them;
  // 3:1 is their least for text this size.
  auto luminance = [](COLORREF c) {
    auto channel = [](BYTE v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double a = luminance(hot), b = luminance(face);
  const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  return contrast >= 3.0 ? hot : RGB(0x00, 0x66, 0xcc);
}

std::optional<COLORREF> ColourOf(station::Tone tone) {
  switch (tone) {
    case station::Tone::Absent: return RGB(0x88, 0x88, 0x88);
    case station::Tone::Idle: return RGB(0x66, 0x66, 0x66);
    case station::Tone::Running: return RGB(0x0b, 0x57, 0xd0);
    case station::Tone::Passed: return RGB(0x1a, 0x7f, 0x37);
    case station::Tone::Failed: return RGB(0xc6, 0x28, 0x28);
    case station::Tone::Cancelled: return RGB(0x8a, 0x6d, 0x00);
    case station::Tone::Plain: break;
  }
  return std::nullopt;
}

namespace {

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

constexpr const wchar_t* kClassName = L"ZvStationWindow";
using station::kCloseQuestion;
using station::kStationTitle;
using station::SlotRow;

// How long a row's change may wait to be drawn with the others'.
constexpr UINT kRefreshMs = 100;
// Posted to itself when a slot's test asks its operator.
constexpr UINT kAskPrompts = WM_APP + 1;
// The look at the stop signals.
constexpr UINT kSignalMs = 250;
enum : UINT_PTR { kRefreshTimer = 1, kScanTimer, kSignalTimer };

enum : int {
  kFirmwareEdit = 100,
  kOpenFirmware,
  kPictureEdit,
  kOpenPicture,
  kSerialBox,
  kModelCombo,
  kCodeEdit,
  kMiddleEdit,
  kUnitEdit,
  kAutoStartBox,
  kStartAll,
  kCounters,
  kMessage,
  kPortCombo,
  kAddSlot,
  kCancelSlot,
  kRetrySlot,
  kRemoveSlot,
  kSlotList,
  kJobBox,
  kSlotBox,
  kFirmwareLabel,
  kPictureLabel,
  kModelLabel,
  kSerialLabel,
  kPortLabel,
  kPlanLabel,
  kPlanEdit,
  kOpenPlan,
  kAddAll,
  kMoveUp,
  kMoveDown,
  kThumbnail,
};

// The controls that are not laid out by hand below: class, text, style.
struct ControlRow {
  int id;
  const wchar_t* cls;
  const char* text;
  DWORD style;
};
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr ControlRow kControls[] = {
    {kJobBox, WC_BUTTONW, words::kJobBox, BS_GROUPBOX},
    {kFirmwareLabel, WC_STATICW, words::kFirmwareLabel, 0},
    {kFirmwareEdit, WC_EDITW, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kOpenFirmware, WC_BUTTONW, words::kOpenFirmware, WS_TABSTOP | BS_PUSHBUTTON},
    {kPictureLabel, WC_STATICW, words::kPictureLabel, 0},
    {kPictureEdit, WC_EDITW, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kOpenPicture, WC_BUTTONW, words::kOpenPicture, WS_TABSTOP | BS_PUSHBUTTON},
    {kPlanLabel, WC_STATICW, text::kPlanLabel, 0},
    {kPlanEdit, WC_EDITW, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kOpenPlan, WC_BUTTONW, text::kOpenPlan, WS_TABSTOP | BS_PUSHBUTTON},
    {kSerialBox, WC_BUTTONW, words::kSerialBox, WS_TABSTOP | BS_AUTOCHECKBOX},
    {kModelLabel, WC_STATICW, words::kModelLabel, SS_RIGHT},
    {kModelCombo, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
    {kSerialLabel, WC_STATICW, words::kFirstSerialLabel, SS_RIGHT},
    {kCodeEdit, WC_EDITW, "", WS_BORDER | WS_DISABLED},
    {kMiddleEdit, WC_EDITW, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {kUnitEdit, WC_EDITW, "", WS_TABSTOP | WS_BORDER},
    {kAutoStartBox, WC_BUTTONW, words::kAutoStart, WS_TABSTOP | BS_AUTOCHECKBOX},
    {kStartAll, WC_BUTTONW, words::kStartAll, WS_TABSTOP | BS_PUSHBUTTON},
    {kCounters, WC_STATICW, "", SS_LEFTNOWORDWRAP | SS_NOTIFY},
    {kMessage, WC_STATICW, "", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOTIFY},
    {kSlotBox, WC_BUTTONW, words::kSlotBox, BS_GROUPBOX},
    {kPortLabel, WC_STATICW, words::kPortLabel, 0},
    {kPortCombo, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
    {kAddSlot, WC_BUTTONW, words::kAddSlot, WS_TABSTOP | BS_PUSHBUTTON},
    {kAddAll, WC_BUTTONW, station::kAddAllAction, WS_TABSTOP | BS_PUSHBUTTON},
    {kThumbnail, WC_STATICW, "", SS_OWNERDRAW},
    {kSlotList, WC_LISTVIEWW, "",
     WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER},
};

// The slot table's columns' widths at 96 DPI (station::kSlotColumns), and
// then the row's own buttons, under no title.
constexpr int kColumnWidths[] = {220, 150, 110, 70, 130, 300, 190};
static_assert(std::size(kColumnWidths) == std::size(station::kSlotColumns) + 1);
enum : int { kPortColumn = 0, kBarColumn = 2, kStateColumn = 4, kLineColumn = 5, kButtonColumn = 6 };
// A row's height at 96 DPI: room for its buttons and the larger state.
constexpr int kRowHeight = 24;
// The picture's thumbnail: the screen's shape, three input rows high.
constexpr int kThumbnailWidth = 140, kThumbnailHeight = 84;

// A row's cells, in the columns' order (the buttons' cell has no text).
std::array<std::string, 6> CellsOf(const SlotRow& row) {
  return {row.port, row.identity, row.progress, row.timeLeft, row.state, row.lastLine};
}

// The buttons each row draws in its last cell, left to right.
constexpr int kRowButtons[] = {kCancelSlot, kRetrySlot, kRemoveSlot};

bool Offers(const SlotRow& row, int command) {
  switch (command) {
    case kCancelSlot: return row.canCancel;
    case kRetrySlot: return row.canStart;
    case kMoveUp: return row.canMoveUp;
    case kMoveDown: return row.canMoveDown;
    default: return row.canRemove;
  }
}

const char* CaptionOf(const SlotRow& row, int command) {
  switch (command) {
    case kCancelSlot: return station::kCancelAction;
    // "重试" the same unit, or "下一台" in a socket whose unit passed.
    case kRetrySlot: return row.start ? row.start : station::kRetryAction;
    default: return station::kRemoveAction;
  }
}

// The per-slot commands of the row's context menu, as the buttons have them.
struct SlotCommand {
  int id;
  const char* text;
};
constexpr SlotCommand kSlotCommands[] = {{kCancelSlot, station::kCancelAction},
                                         {kRetrySlot, station::kRetryAction},
                                         {kRemoveSlot, station::kRemoveAction},
                                         {kMoveUp, station::kMoveUpAction},
                                         {kMoveDown, station::kMoveDownAction}};

// The image loader lives as long as the process: a station keeps a pointer.
ImageLoader& Images() {
  static std::unique_ptr<ImageLoader> loader = MakeImageLoader();
  return *loader;
}

class Window;
Window* g_open = nullptr;  // the one from the main window's menu, while open
HHOOK g_keys = nullptr;    // its keyboard, while it is open

// The main window's modal loop serves only its own dialog's keys: Tab,
// Enter and Escape in the station window beside it go through this hook.
LRESULT CALLBACK StationKeys(int code, WPARAM wparam, LPARAM lparam);

class Window final : private station::StationView {
 public:
  Window(const StationWindowArgs& args, bool alone) : args_(args), alone_(alone) {}
  ~Window() override {
    if (font_) ::DeleteObject(font_);
    if (stateFont_) ::DeleteObject(stateFont_);
    if (rowHeight_) ImageList_Destroy(rowHeight_);
    if (link_) ::DeleteObject(link_);
  }

  static bool Register() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (::GetClassInfoExW(Instance(), kClassName, &wc)) return true;
    wc.lpfnWndProc = &Window::Proc;
    wc.hInstance = Instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kClassName;
    return ::RegisterClassExW(&wc) != 0;
  }

  HWND Create(HWND owner) {
    // Sized in WM_CREATE, once the window's DPI is known.
    return ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Widen(kStationTitle).c_str(), WS_OVERLAPPEDWINDOW,
                             CW_USEDEFAULT, CW_USEDEFAULT, 1200, 720, owner, nullptr, Instance(), this);
  }

  HWND Hwnd() const { return hwnd_; }
  int Signalled() const { return signalled_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
      auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      self->hwnd_ = hwnd;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    const LRESULT r = self->Handle(msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // The main window's one is its own; a lone one belongs to its loop.
      if (!self->alone_) {
        if (g_open == self) {
          g_open = nullptr;
          if (g_keys) ::UnhookWindowsHookEx(g_keys);
          g_keys = nullptr;
        }
        delete self;
      }
    }
    return r;
  }

  LRESULT Handle(UINT msg, WPARAM wparam, LPARAM lparam);
  void OnCreate();
  void MakeFonts();
  void Layout();
  int Px(int at96) const { return ::MulDiv(at96, dpi_, 96); }
  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }
  void OnCommand(int id, int code);
  void OpenTodaysReport();
  LRESULT OnNotify(NMHDR& header);
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);
  // The cells the list does not draw itself: the bar and the buttons.
  void DrawBar(HDC dc, const RECT& cell, const SlotRow& row);
  void DrawButtons(HDC dc, const RECT& cell, const SlotRow& row);
  // Where in the buttons' cell `command`'s button is.
  RECT ButtonRect(const RECT& cell, std::size_t index) const;
  void OnListClick(POINT at);
  void DrawThumbnail(const DRAWITEMSTRUCT& item);
  void OnClose();
  void OnTimer(UINT_PTR id);

  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  void RebuildRows();
  void ShowRow(int index);
  void ShowDirtyRows();
  void ShowCounters() { SetText(kCounters, station_->GetCounters().Text()); }
  void ShowJob();
  void JobEdited();
  void ShowCode();
  void AddChosenPort();
  void Choose(int edit, const FileDialogSpec& spec);
  void Rescan();
  int SelectedSlot() const;
  void SlotMenu(LPARAM at);
  void RunSlotCommand(int command, int slot);

  // StationView
  void SlotChanged(int id) override;
  void SlotsChanged() override { RebuildRows(); }
  void CountersChanged() override { ShowCounters(); }
  void JobChanged() override;
  void StationMessage(const std::string& line) override { SetText(kMessage, line); }
  void PictureChanged() override;
  void FileProblem(const std::string& description) override {
    if (alone_) std::fprintf(stderr, "zvtool: %s\n", description.c_str());
  }
  // A slot's test asks its operator: the box opens outside the station's
  // events, one question at a time.
  void PromptAsked(int id) override {
    prompts_.push_back(id);
    ::PostMessageW(hwnd_, kAskPrompts, 0, 0);
  }
  void AskPrompts();
  std::deque<int> prompts_;
  bool prompting_ = false;

  StationWindowArgs args_;
  bool alone_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr;
  HFONT stateFont_ = nullptr;       // larger and bold: read from across the bench
  HFONT link_ = nullptr;            // the counters', underlined: a link
  HIMAGELIST rowHeight_ = nullptr;  // an image list that only gives the rows their height
  AppIcon icon_;
  std::unique_ptr<station::Station> station_;
  // Today's report, written off the window's thread; its result comes in
  // through the same wake-up as the station's events.
  std::unique_ptr<RecordsView> todays_;
  std::vector<PortInfo> ports_;
  std::vector<int> rowSlots_;   // the slot of each list row, in order
  std::vector<SlotRow> shown_;  // what each row shows now
  std::set<int> dirty_;         // slots whose rows wait to be redrawn
  bool showingJob_ = false;
  std::wstring tip_;
  int signalled_ = 0;
};

LRESULT Window::Handle(UINT msg, WPARAM wparam, LPARAM lparam) {
  // The jobs' wake-up, a registered message: outside the range the main
  // window holds back while it waits on its own instrument, so this
  // window's rows move on meanwhile.
  if (msg == UiQueue::WakeMessage()) {
    if (station_) station_->DeliverEvents();
    if (todays_ && (todays_->Deliver() & RecordsView::kReport) && !todays_->ReportWritten())
      SetText(kMessage, todays_->ReportLine());
    return 0;
  }
  switch (msg) {
    case kAskPrompts: AskPrompts(); return 0;
    case WM_CREATE: OnCreate(); return 0;
    case WM_SIZE: Layout(); return 0;
    case WM_GETMINMAXINFO: {
      auto& info = *reinterpret_cast<MINMAXINFO*>(lparam);
      info.ptMinTrackSize = {Px(800), Px(450)};
      return 0;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      MakeFonts();
      const RECT& r = *reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_COMMAND: OnCommand(LOWORD(wparam), HIWORD(wparam)); return 0;
    case WM_DRAWITEM:
      if (wparam != kThumbnail) break;
      DrawThumbnail(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<NMHDR*>(lparam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) != Item(kSlotList)) break;
      SlotMenu(lparam);
      return 0;
    case WM_CTLCOLORSTATIC:
      // The counters read as a link: today's report of this station.
      if (reinterpret_cast<HWND>(lparam) == Item(kCounters)) {
        const auto dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, LinkInk(::GetSysColor(COLOR_HOTLIGHT), ::GetSysColor(COLOR_BTNFACE)));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      if (reinterpret_cast<HWND>(lparam) == Item(kMessage)) {
        const auto dc = reinterpret_cast<HDC>(wparam);
        ::SetTextColor(dc, *ColourOf(station::Tone::Failed));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_TIMER: OnTimer(wparam); return 0;
    case WM_DEVICECHANGE:
      // A USB adapter plugged in or pulled: its COM port comes or goes.
      if (wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) Rescan();
      return TRUE;
    case WM_CLOSE: OnClose(); return 0;
    case WM_ENDSESSION:
      // A log-off or shutdown ends the process once this returns: the
      // units are stopped (":STOP" reaches them) rather than cut.
      if (wparam) station_.reset();
      return 0;
    case WM_DESTROY:
      ::KillTimer(hwnd_, kRefreshTimer);
      ::KillTimer(hwnd_, kScanTimer);
      ::KillTimer(hwnd_, kSignalTimer);
      // The jobs end (cancelled) before the window they post to goes.
      station_.reset();
      todays_.reset();
      if (alone_) ::PostQuitMessage(0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd_, msg, wparam, lparam);
}

void Window::OnCreate() {
  dpi_ = static_cast<int>(::GetDpiForWindow(hwnd_));
  if (dpi_ <= 0) dpi_ = 96;
  for (const ControlRow& c : kControls)
    ::CreateWindowExW(c.id == kSlotList ? WS_EX_CLIENTEDGE : 0, c.cls, Widen(c.text).c_str(), kChild | c.style, 0, 0,
                      10, 10, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), Instance(), nullptr);
  MakeFonts();
  icon_.Put(hwnd_);

  ::SendMessageW(Item(kPictureEdit), EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(Widen(words::kNoPicture).c_str()));
  ::SendMessageW(Item(kUnitEdit), EM_LIMITTEXT, 3, 0);
  for (const ModelRow& m : kModels)
    ::SendMessageW(Item(kModelCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(m.name).c_str()));

  HWND list = Item(kSlotList);
  ListView_SetExtendedListViewStyle(list,
                                    LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_DOUBLEBUFFER);
  for (std::size_t i = 0; i < std::size(kColumnWidths); ++i) {
    std::wstring title = i < std::size(station::kSlotColumns) ? Widen(station::kSlotColumns[i]) : std::wstring();
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.pszText = title.data();
    col.cx = Px(kColumnWidths[i]);
    col.iSubItem = static_cast<int>(i);
    ListView_InsertColumn(list, static_cast<int>(i), &col);
  }

  station::StationOptions so;
  so.link = args_.link;
  so.record = args_.record;
  so.images = &Images();
  so.storePath = args_.storePath.value_or(station::DefaultStorePath());
  station_ = std::make_unique<station::Station>(so);
  station_->SetView(this);
  station_->Events().NotifyWindow(hwnd_);

  // Sixteen slots in sight on a 1366 x 768 laptop with its task bar, and
  // on a larger screen the window uses it; the frame is counted in, so the
  // window fits its work area whole.
  RECT work{0, 0, 1366, 728};
  if (HMONITOR mon = ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY)) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (::GetMonitorInfoW(mon, &mi)) work = mi.rcWork;
    // On the primary monitor, the work area as the system parameters keep
    // it: Windows keeps both alike, Wine updates only this one when a
    // program sets it (as the window's tests do, for a laptop's taskbar).
    if (mi.dwFlags & MONITORINFOF_PRIMARY) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  const int workWidth = work.right - work.left;
  const int w = std::min<int>(std::max<int>(Px(1200), workWidth * 9 / 10), workWidth);
  const int h = work.bottom - work.top;
  ::SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);

  ShowJob();
  RebuildRows();
  ShowCounters();
  // The remembered picture, as the operator left it.
  station_->ReadPicture();
  ::SetTimer(hwnd_, kScanTimer, static_cast<UINT>(std::max(10, args_.scanIntervalMs)), nullptr);
  if (args_.stopSignals) ::SetTimer(hwnd_, kSignalTimer, kSignalMs, nullptr);
  Rescan();
  // What reading the settings found, until the next message: one line
  // of the job's area, the notes side by side.
  std::string start;
  for (const std::string& line : args_.startLines) start += (start.empty() ? "" : "   ") + line;
  if (!start.empty()) SetText(kMessage, start);
}

void Window::MakeFonts() {
  // The main window's face and size (宋体 9 point), at this window's DPI.
  const DialogDef& def = res::MainDialog();
  LOGFONTW lf{};
  lf.lfHeight = -::MulDiv(def.pointSize, dpi_, 72);
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::wstring face = Widen(def.font);
  face.copy(lf.lfFaceName, std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  HFONT font = ::CreateFontIndirectW(&lf);
  // The counters' line, underlined: it is a link.
  lf.lfUnderline = TRUE;
  HFONT link = ::CreateFontIndirectW(&lf);
  lf.lfUnderline = FALSE;
  // A slot's state, a third larger than the rest of its row.
  lf.lfHeight = -::MulDiv(def.pointSize * 4 / 3, dpi_, 72);
  lf.lfWeight = FW_BOLD;
  HFONT stateFont = ::CreateFontIndirectW(&lf);
  for (HWND c = ::GetWindow(hwnd_, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(c == Item(kCounters) ? link : font), TRUE);
  if (font_) ::DeleteObject(font_);
  if (stateFont_) ::DeleteObject(stateFont_);
  if (link_) ::DeleteObject(link_);
  font_ = font;
  stateFont_ = stateFont;
  link_ = link;
  HWND list = Item(kSlotList);
  // Rows are as high as their small images: one of no width gives them
  // room for the buttons and the state's font, whatever else they show.
  HIMAGELIST rows = ImageList_Create(1, Px(kRowHeight), ILC_COLOR24, 1, 0);
  ListView_SetImageList(list, rows, LVSIL_SMALL);
  if (rowHeight_) ImageList_Destroy(rowHeight_);
  rowHeight_ = rows;
  for (std::size_t i = 0; i < std::size(kColumnWidths); ++i)
    ListView_SetColumnWidth(list, static_cast<int>(i), Px(kColumnWidths[i]));
}

void Window::Layout() {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  const int W = client.right, H = client.bottom;
  const int m = Px(8), gap = Px(6), rowH = Px(24), lineH = Px(22), buttonW = Px(90), labelW = Px(80);
  auto place = [this](int id, int x, int y, int w, int h) {
    ::SetWindowPos(Item(id), nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  auto centred = [&](int id, int x, int y, int w) { place(id, x, y + (rowH - lineH) / 2, w, lineH); };

  // The job's inputs: four rows in their group.
  const int boxTop = m;
  int y = boxTop + Px(20);
  // The picture's thumbnail at the right, beside the three paths.
  place(kThumbnail, W - m - Px(10) - Px(kThumbnailWidth), y, Px(kThumbnailWidth), Px(kThumbnailHeight));
  const int right = W - m - Px(10) - Px(kThumbnailWidth) - Px(10);
  const int editX = m + Px(10) + labelW;
  centred(kFirmwareLabel, m + Px(10), y, labelW);
  centred(kFirmwareEdit, editX, y, right - buttonW - gap - editX);
  place(kOpenFirmware, right - buttonW, y, buttonW, rowH);
  y += rowH + gap;
  centred(kPictureLabel, m + Px(10), y, labelW);
  centred(kPictureEdit, editX, y, right - buttonW - gap - editX);
  place(kOpenPicture, right - buttonW, y, buttonW, rowH);
  y += rowH + gap;
  centred(kPlanLabel, m + Px(10), y, labelW);
  centred(kPlanEdit, editX, y, right - buttonW - gap - editX);
  place(kOpenPlan, right - buttonW, y, buttonW, rowH);
  y += rowH + gap;
  int x = m + Px(10);
  centred(kSerialBox, x, y, Px(110));
  x += Px(110);
  centred(kModelLabel, x, y, Px(50));
  x += Px(50) + gap;
  place(kModelCombo, x, y, Px(100), Px(200));
  x += Px(100) + gap;
  centred(kSerialLabel, x, y, Px(90));
  x += Px(90) + gap;
  centred(kCodeEdit, x, y, Px(60));
  x += Px(60) + gap;
  centred(kMiddleEdit, x, y, Px(60));
  x += Px(60) + gap;
  centred(kUnitEdit, x, y, Px(48));
  y += rowH + gap;
  x = m + Px(10);
  centred(kAutoStartBox, x, y, Px(150));
  x += Px(150) + gap;
  place(kStartAll, x, y, Px(100), rowH);
  x += Px(100) + Px(16);
  centred(kCounters, x, y, Px(330));
  x += Px(330) + gap;
  centred(kMessage, x, y, W - m - Px(10) - x);
  y += rowH + Px(10);
  place(kJobBox, m, boxTop, W - 2 * m, y - boxTop);

  // The slots: the port bar and the list taking the rest.
  const int slotTop = y + gap;
  y = slotTop + Px(20);
  x = m + Px(10);
  centred(kPortLabel, x, y, Px(60));
  x += Px(60);
  place(kPortCombo, x, y, Px(320), Px(240));
  x += Px(320) + gap;
  place(kAddSlot, x, y, buttonW, rowH);
  x += buttonW + gap;
  place(kAddAll, x, y, buttonW, rowH);
  y += rowH + gap;
  place(kSlotList, m + Px(10), y, W - 2 * m - Px(20), H - m - Px(10) - y);
  // The last line takes the room the other columns leave.
  HWND list = Item(kSlotList);
  RECT inside;
  ::GetClientRect(list, &inside);
  int others = 0;
  for (int i = 0; i < static_cast<int>(std::size(kColumnWidths)); ++i)
    if (i != kLineColumn) others += ListView_GetColumnWidth(list, i);
  ListView_SetColumnWidth(list, kLineColumn, std::max<int>(Px(kColumnWidths[kLineColumn]), inside.right - others));
  place(kSlotBox, m, slotTop, W - 2 * m, H - m - slotTop);
}

void Window::SetText(int id, const std::string& text) {
  // Progress arrives several times a second per slot: a control is only
  // touched when its text changes (a repaint each).
  if (Text(id) != text) ::SetWindowTextW(Item(id), Widen(text).c_str());
}

std::string Window::Text(int id) const {
  HWND w = Item(id);
  const int n = ::GetWindowTextLengthW(w);
  std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
  t.resize(static_cast<std::size_t>(::GetWindowTextW(w, t.data(), n + 1)));
  return Narrow(t);
}

void Window::RebuildRows() {
  // Few slots, rarely changed: the list is filled anew, the selection kept.
  HWND list = Item(kSlotList);
  const int selected = SelectedSlot();
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  rowSlots_.clear();
  shown_.clear();
  dirty_.clear();
  int i = 0;
  for (const station::Slot& slot : station_->Slots()) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = const_cast<wchar_t*>(L"");
    item.lParam = slot.id;
    ListView_InsertItem(list, &item);
    rowSlots_.push_back(slot.id);
    shown_.emplace_back();
    ShowRow(i);
    if (slot.id == selected) ListView_SetItemState(list, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ++i;
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

void Window::ShowRow(int index) {
  const station::Slot* s = station_->Find(rowSlots_[static_cast<std::size_t>(index)]);
  if (!s) return;
  HWND list = Item(kSlotList);
  SlotRow row = station::RowOf(*s);
  SlotRow& was = shown_[static_cast<std::size_t>(index)];
  const auto cells = CellsOf(row), before = CellsOf(was);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (cells[c] == before[c] && !before[c].empty()) continue;
    std::wstring text = Widen(cells[c]);
    ListView_SetItemText(list, index, static_cast<int>(c), text.data());
  }
  // The cells the window draws itself follow the row's percentage, tones and commands.
  const bool redraw = row.stateTone != was.stateTone || row.portTone != was.portTone || row.percent != was.percent ||
                      row.canCancel != was.canCancel || row.canStart != was.canStart ||
                      row.canRemove != was.canRemove || row.start != was.start;
  was = std::move(row);
  if (redraw) ListView_RedrawItems(list, index, index);
}

void Window::ShowDirtyRows() {
  for (std::size_t i = 0; i < rowSlots_.size(); ++i)
    if (dirty_.count(rowSlots_[i])) ShowRow(static_cast<int>(i));
  dirty_.clear();
}

int Window::SelectedSlot() const {
  const int i = ListView_GetNextItem(Item(kSlotList), -1, LVNI_SELECTED);
  return i >= 0 && static_cast<std::size_t>(i) < rowSlots_.size() ? rowSlots_[static_cast<std::size_t>(i)] : 0;
}

void Window::SlotChanged(int id) {
  // Eight slots report several times a second each; their rows are redrawn
  // together a few times a second rather than once per report. A job that
  // starts or ends shows at once: the operator's buttons depend on it.
  for (std::size_t i = 0; i < rowSlots_.size(); ++i) {
    const station::Slot* s = station_->Find(id);
    if (rowSlots_[i] == id && s && s->Running() != shown_[i].canCancel) {
      dirty_.erase(id);
      ShowRow(static_cast<int>(i));
      return;
    }
  }
  if (dirty_.insert(id).second && dirty_.size() == 1) ::SetTimer(hwnd_, kRefreshTimer, kRefreshMs, nullptr);
}

void Window::JobChanged() {
  showingJob_ = true;
  SetText(kUnitEdit, station_->CurrentSetup().firstUnit);
  showingJob_ = false;
}

void Window::ShowJob() {
  showingJob_ = true;
  const station::Setup& j = station_->CurrentSetup();
  SetText(kFirmwareEdit, j.firmwarePath);
  SetText(kPictureEdit, j.picturePath);
  SetText(kPlanEdit, j.testPlanPath);
  ::SendMessageW(Item(kSerialBox), BM_SETCHECK, j.writeSerial ? BST_CHECKED : BST_UNCHECKED, 0);
  const auto m = ::SendMessageW(Item(kModelCombo), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(Widen(j.model).c_str()));
  ::SendMessageW(Item(kModelCombo), CB_SETCURSEL, m == CB_ERR ? 0 : static_cast<WPARAM>(m), 0);
  ShowCode();
  SetText(kMiddleEdit, j.middle);
  SetText(kUnitEdit, j.firstUnit);
  ::SendMessageW(Item(kAutoStartBox), BM_SETCHECK, station_->AutoStart() ? BST_CHECKED : BST_UNCHECKED, 0);
  showingJob_ = false;
}

void Window::ShowCode() {
  const ModelRow* row = FindModel(Text(kModelCombo));
  SetText(kCodeEdit, row ? row->code : "");
}

void Window::JobEdited() {
  if (showingJob_ || !station_) return;
  station::Setup j;
  j.firmwarePath = Text(kFirmwareEdit);
  j.picturePath = Text(kPictureEdit);
  j.testPlanPath = Text(kPlanEdit);
  j.writeSerial = ::SendMessageW(Item(kSerialBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
  j.model = Text(kModelCombo);
  j.middle = Text(kMiddleEdit);
  j.firstUnit = Text(kUnitEdit);
  ShowCode();
  station_->SetSetup(j);
}

void Window::Choose(int edit, const FileDialogSpec& spec) {
  Win32Shell shell;
  shell.SetWindow(hwnd_);
  auto path = shell.ChooseFile(spec);
  if (!path) return;
  SetText(edit, *path);
  if (edit == kPictureEdit) station_->ReadPicture();
}

void Window::PictureChanged() { ::InvalidateRect(Item(kThumbnail), nullptr, TRUE); }

void Window::DrawThumbnail(const DRAWITEMSTRUCT& item) {
  RECT inside = item.rcItem;
  ::FrameRect(item.hDC, &inside, ::GetSysColorBrush(COLOR_BTNSHADOW));
  ::InflateRect(&inside, -1, -1);
  const std::shared_ptr<const job::Payload>& picture = station_ ? station_->Picture() : nullptr;
  DrawPicture(item.hDC, inside,
              picture ? std::span<const std::uint8_t>(picture->data) : std::span<const std::uint8_t>());
}

void Window::AddChosenPort() {
  std::string text = Text(kPortCombo);
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  // The list names its ports as the system does (COM3); a typed \\.\COM3
  // is the same port.
  const std::string device = DevicePathFor(text);
  auto it = std::find_if(ports_.begin(), ports_.end(),
                         [&](const PortInfo& p) { return p.path == text || DevicePathFor(p.path) == device; });
  const std::optional<int> added = it != ports_.end() ? station_->AddSlot(*it) : station_->AddSlot(text);
  // Twice the same port would run two jobs on one instrument.
  if (!added)
    SetText(kMessage, words::kSlotExists + (it != ports_.end() ? it->path : text));
  else
    SetText(kMessage, "");
}

void Window::Rescan() {
  if (!station_) return;
  auto ports = ListPorts();
  std::vector<PortInfo> list = ports ? std::move(*ports) : std::vector<PortInfo>{};
  if (!SameListing(list, ports_)) {
    ports_ = list;
    HWND combo = Item(kPortCombo);
    const std::string typed = Text(kPortCombo);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const PortInfo& p : ports_)
      ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(p.path).c_str()));
    SetText(kPortCombo, typed);
  }
  station_->UpdatePorts(ports_);
}

void Window::RunSlotCommand(int command, int slot) {
  if (!slot || !station_) return;
  switch (command) {
    case kCancelSlot: station_->Cancel(slot); break;
    case kRetrySlot:
      SetText(kMessage, "");
      station_->Start(slot);
      break;
    case kRemoveSlot: station_->RemoveSlot(slot); break;
    case kMoveUp: station_->MoveSlot(slot, -1); break;
    case kMoveDown: station_->MoveSlot(slot, 1); break;
    default: break;
  }
}

void Window::SlotMenu(LPARAM at) {
  if (!station_) return;
  HWND list = Item(kSlotList);
  POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
  int index = -1;
  if (at == -1) {  // Shift+F10 or the menu key: at the selected row
    index = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    RECT r{};
    if (index >= 0)
      ListView_GetItemRect(list, index, &r, LVIR_LABEL);
    else
      ::GetClientRect(list, &r);
    p = {r.left, r.bottom};
    ::ClientToScreen(list, &p);
  } else {
    LVHITTESTINFO hit{};
    hit.pt = p;
    ::ScreenToClient(list, &hit.pt);
    index = ListView_HitTest(list, &hit);
    if (index >= 0) ListView_SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= rowSlots_.size()) return;
  const int slot = rowSlots_[static_cast<std::size_t>(index)];
  const station::Slot* s = station_->Find(slot);
  if (!s) return;
  const std::vector<station::Slot>& all = station_->Slots();
  const SlotRow row = station::RowOf(*s, static_cast<std::size_t>(s - all.data()), all.size());
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  for (const SlotCommand& c : kSlotCommands) {
    const bool on = Offers(row, c.id);
    const char* text = c.id == kRetrySlot && row.start ? row.start : c.text;
    ::AppendMenuW(menu, MF_STRING | (on ? 0 : MF_GRAYED), static_cast<UINT_PTR>(c.id), Widen(text).c_str());
  }
  const auto chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, hwnd_, nullptr));
  ::DestroyMenu(menu);
  // The slot may have gone or changed while the menu was open.
  if (chosen) RunSlotCommand(chosen, station_->Find(slot) ? slot : 0);
}

void Window::OpenTodaysReport() {
  records::Record* record = args_.record;
  RecordsView::Options o;
  o.reportFolder = args_.reportFolder;
  o.openInBrowser = args_.openInBrowser ? args_.openInBrowser : [](const std::string& path) {
    const auto done = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return done > 32;
  };
  o.nowMs = args_.nowMs;
  // A new click supersedes the one before.
  todays_ = std::make_unique<RecordsView>(record ? record->store() : nullptr, o);
  todays_->Done().NotifyWindow(hwnd_);
  todays_->RequestTodaysReport(record ? record->Station() : std::string());
}

void Window::OnCommand(int id, int code) {
  if (!station_) return;
  switch (id) {
    case kCounters:
      if (code == STN_CLICKED) OpenTodaysReport();
      return;
    case kPictureEdit:
      if (code == EN_CHANGE) JobEdited();
      // A typed path is read once the typing ends.
      if (code == EN_KILLFOCUS && !station_->Picture()) station_->ReadPicture();
      return;
    case kFirmwareEdit:
    case kPlanEdit:
    case kMiddleEdit:
    case kUnitEdit:
      if (code == EN_CHANGE) JobEdited();
      return;
    case kModelCombo:
      if (code == CBN_SELCHANGE) JobEdited();
      return;
    case kSerialBox:
      if (code == BN_CLICKED) JobEdited();
      return;
    case kAutoStartBox:
      if (code == BN_CLICKED)
        station_->SetAutoStart(::SendMessageW(Item(kAutoStartBox), BM_GETCHECK, 0, 0) == BST_CHECKED);
      return;
    case kOpenFirmware:
      if (code == BN_CLICKED) Choose(kFirmwareEdit, kFirmwareChooser);
      return;
    case kOpenPicture:
      if (code == BN_CLICKED) Choose(kPictureEdit, kPictureChooser);
      return;
    case kOpenPlan:
      if (code == BN_CLICKED) Choose(kPlanEdit, kTestPlanChooser);
      return;
    case kStartAll:
      if (code != BN_CLICKED) return;
      SetText(kMessage, "");
      station_->StartAll();
      return;
    case kAddSlot:
      if (code == BN_CLICKED) AddChosenPort();
      return;
    case kAddAll:
      if (code != BN_CLICKED) return;
      SetText(kMessage, "");
      station_->AddAllSlots();
      return;
    case IDOK:  // Enter, through the dialog manager: in the port's box it adds the slot
      if (::GetFocus() && ::GetParent(::GetFocus()) == Item(kPortCombo)) AddChosenPort();
      return;
    case IDCANCEL:  // Escape, through the dialog manager of the lone window's loop
      ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      return;
    default: return;
  }
}

LRESULT Window::OnNotify(NMHDR& header) {
  if (header.idFrom != kSlotList || !station_) return 0;
  switch (header.code) {
    case NM_CUSTOMDRAW: return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    case NM_CLICK: OnListClick(reinterpret_cast<NMITEMACTIVATE&>(header).ptAction); return 0;
    case LVN_GETINFOTIPW: {
      // The slot's last lines, as the Qt window's tooltip has them.
      auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(header);
      if (tip.iItem < 0 || static_cast<std::size_t>(tip.iItem) >= rowSlots_.size() || tip.cchTextMax <= 0) return 0;
      const station::Slot* s = station_->Find(rowSlots_[static_cast<std::size_t>(tip.iItem)]);
      if (!s) return 0;
      std::string text;
      for (char c : station::RowOf(*s).history) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      tip_ = Widen(text);
      const auto n = std::min<std::size_t>(tip_.size(), static_cast<std::size_t>(tip.cchTextMax) - 1);
      tip_.copy(tip.pszText, n);
      tip.pszText[n] = L'\0';
      return 0;
    }
    default: return 0;
  }
}

LRESULT Window::CustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const auto index = static_cast<std::size_t>(draw.nmcd.dwItemSpec);
      if (index >= shown_.size()) return CDRF_DODEFAULT;
      const SlotRow& row = shown_[index];
      if (draw.iSubItem == kBarColumn || draw.iSubItem == kButtonColumn) {
        RECT cell{};
        ListView_GetSubItemRect(Item(kSlotList), static_cast<int>(index), draw.iSubItem, LVIR_BOUNDS, &cell);
        if (draw.iSubItem == kBarColumn)
          DrawBar(draw.nmcd.hdc, cell, row);
        else
          DrawButtons(draw.nmcd.hdc, cell, row);
        return CDRF_SKIPDEFAULT;
      }
      // Set for every cell: what one cell was given stays for the next.
      draw.clrText = ::GetSysColor(COLOR_WINDOWTEXT);
      ::SelectObject(draw.nmcd.hdc, font_);
      if (draw.iSubItem == kPortColumn) draw.clrText = ColourOf(row.portTone).value_or(draw.clrText);
      if (draw.iSubItem == kStateColumn) {
        draw.clrText = ColourOf(row.stateTone).value_or(draw.clrText);
        if (row.stateBold) ::SelectObject(draw.nmcd.hdc, stateFont_);
      }
      return CDRF_NEWFONT;
    }
    default: return CDRF_DODEFAULT;
  }
}

void Window::DrawBar(HDC dc, const RECT& cell, const SlotRow& row) {
  ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
  RECT bar = cell;
  ::InflateRect(&bar, -Px(4), -Px(4));
  if (bar.right <= bar.left || bar.bottom <= bar.top) return;
  ::FrameRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNSHADOW));
  RECT inner = bar;
  ::InflateRect(&inner, -1, -1);
  // Filled as far as the unit got, in its state's colour (a failure shows
  // where it stopped, in red).
  RECT done = inner;
  done.right = inner.left + ::MulDiv(inner.right - inner.left, row.percent, 100);
  if (done.right > done.left) {
    HBRUSH fill = ::CreateSolidBrush(ColourOf(row.stateTone).value_or(::GetSysColor(COLOR_HIGHLIGHT)));
    ::FillRect(dc, &done, fill);
    ::DeleteObject(fill);
  }
  // The figure over it: white on the bar, dark beside it.
  const std::wstring text = Widen(row.progress);
  ::SelectObject(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  const RECT parts[] = {done, RECT{done.right, inner.top, inner.right, inner.bottom}};
  const COLORREF inks[] = {RGB(0xff, 0xff, 0xff), ::GetSysColor(COLOR_WINDOWTEXT)};
  for (int i = 0; i < 2; ++i) {
    if (parts[i].right <= parts[i].left) continue;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, parts[i].left, parts[i].top, parts[i].right, parts[i].bottom);
    ::SetTextColor(dc, inks[i]);
    RECT at = inner;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::RestoreDC(dc, saved);
  }
}

RECT Window::ButtonRect(const RECT& cell, std::size_t index) const {
  constexpr int n = static_cast<int>(std::size(kRowButtons));
  const int gap = Px(4);
  const int w = (cell.right - cell.left - (n + 1) * gap) / n;
  const int left = cell.left + gap + static_cast<int>(index) * (w + gap);
  return RECT{left, cell.top + Px(2), left + w, cell.bottom - Px(2)};
}

void Window::DrawButtons(HDC dc, const RECT& cell, const SlotRow& row) {
  ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_WINDOW));
  ::SelectObject(dc, font_);
  ::SetBkMode(dc, TRANSPARENT);
  for (std::size_t i = 0; i < std::size(kRowButtons); ++i) {
    RECT b = ButtonRect(cell, i);
    const bool on = Offers(row, kRowButtons[i]);
    ::DrawFrameControl(dc, &b, DFC_BUTTON, DFCS_BUTTONPUSH | (on ? 0 : DFCS_INACTIVE));
    const std::wstring caption = Widen(CaptionOf(row, kRowButtons[i]));
    ::SetTextColor(dc, ::GetSysColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void Window::OnListClick(POINT at) {
  HWND list = Item(kSlotList);
  LVHITTESTINFO hit{};
  hit.pt = at;
  if (ListView_SubItemHitTest(list, &hit) < 0 || hit.iSubItem != kButtonColumn) return;
  if (hit.iItem < 0 || static_cast<std::size_t>(hit.iItem) >= rowSlots_.size()) return;
  const int slot = rowSlots_[static_cast<std::size_t>(hit.iItem)];
  const station::Slot* s = station_->Find(slot);
  if (!s) return;
  RECT cell{};
  ListView_GetSubItemRect(list, hit.iItem, kButtonColumn, LVIR_BOUNDS, &cell);
  // What the row offers now, not what it showed when last drawn.
  const SlotRow row = station::RowOf(*s);
  for (std::size_t i = 0; i < std::size(kRowButtons); ++i) {
    const RECT b = ButtonRect(cell, i);
    if (::PtInRect(&b, at) && Offers(row, kRowButtons[i])) return RunSlotCommand(kRowButtons[i], slot);
  }
}

void Window::OnTimer(UINT_PTR id) {
  switch (id) {
    case kRefreshTimer:
      ::KillTimer(hwnd_, kRefreshTimer);
      ShowDirtyRows();
      return;
    case kScanTimer: Rescan(); return;
    case kSignalTimer:
      if (!args_.stopSignals || signalled_) return;
      if (int sig = args_.stopSignals->Take()) {
        // Without a question, unlike the close box: nobody is there to answer.
        signalled_ = sig;
        ::DestroyWindow(hwnd_);
      }
      return;
    default: return;
  }
}

void Window::AskPrompts() {
  if (prompting_) return;
  prompting_ = true;
  while (!prompts_.empty() && station_) {
    const int id = prompts_.front();
    prompts_.pop_front();
    const station::Slot* slot = station_->Find(id);
    if (!slot || !slot->question) continue;
    const std::string question = slot->path + "\n" + *slot->question + "\n" + text::kPromptYesNo;
    const int answer = ::MessageBoxW(hwnd_, Widen(question).c_str(), Widen(text::kPromptTitle).c_str(),
                                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    station_->AnswerPrompt(id, answer == IDYES  ? std::optional<bool>(true)
                               : answer == IDNO ? std::optional<bool>(false)
                                                : std::nullopt);
  }
  prompting_ = false;
}

void Window::OnClose() {
  if (station_ && station_->AnyRunning()) {
    // Enter and Escape both answer 取消.
    if (::MessageBoxW(hwnd_, Widen(kCloseQuestion).c_str(), Widen(kStationTitle).c_str(),
                      MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) != IDOK)
      return;
    // The units may have ended while the question was open.
    if (station_) station_->CancelAll();
  }
  ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK StationKeys(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  if (code == HC_ACTION && wparam == PM_REMOVE && g_open && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    HWND w = g_open->Hwnd();
    if ((msg->hwnd == w || ::IsChild(w, msg->hwnd)) && ::IsDialogMessageW(w, msg)) {
      // Handled: the loop that took it dispatches nothing.
      msg->message = WM_NULL;
      msg->wParam = msg->lParam = 0;
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

int RunStationWindow(const StationWindowArgs& args) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  // The file chooser is a COM client.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  int rc = 0;
  {
    Window window(args, true);
    HWND hwnd = Window::Register() ? window.Create(nullptr) : nullptr;
    if (!hwnd) {
      std::fprintf(stderr, "zvtool: cannot create the window: %s\n",
                   ErrorText("CreateWindowEx", ::GetLastError()).c_str());
      rc = 1;
    } else {
      ::ShowWindow(hwnd, SW_SHOWNORMAL);
      MSG msg;
      while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab and the arrow keys between the controls, as in a dialog.
        if (::IsWindow(hwnd) && ::IsDialogMessageW(hwnd, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      if (window.Signalled()) rc = 128 + window.Signalled();
    }
  }
  if (SUCCEEDED(com)) ::CoUninitialize();
  return rc;
}

void OpenStationWindow(HWND owner, const StationWindowArgs& args) {
  if (g_open) {
    HWND w = g_open->Hwnd();
    if (::IsIconic(w)) ::ShowWindow(w, SW_RESTORE);
    ::SetForegroundWindow(w);
    return;
  }
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  auto* window = new Window(args, false);
  HWND hwnd = Window::Register() ? window->Create(owner) : nullptr;
  if (!hwnd) {
    delete window;
    return;
  }
  g_open = window;
  g_keys = ::SetWindowsHookExW(WH_GETMESSAGE, &StationKeys, nullptr, ::GetCurrentThreadId());
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
}

bool CloseStationWindow() {
  if (!g_open) return true;
  // As the close box: the question while units run. The window is gone
  // (and deleted) when the operator let it close.
  HWND hwnd = g_open->Hwnd();
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  return !::IsWindow(hwnd);
}

}  // namespace zv::win
