#include "ui/win32/DialogTemplate.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstring>
#include <string>

#include "dialog/TemplateLayout.h"
#include "platform/win32/WinText.h"

namespace zv::win {
namespace {

// Writes the variable-length layout of DLGTEMPLATEEX: WORDs, DWORDs and
// NUL-terminated UTF-16 strings, items aligned to DWORDs.
class Writer {
 public:
  void Word(std::uint16_t w) {
    bytes_.push_back(static_cast<std::uint8_t>(w)), bytes_.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  void Dword(std::uint32_t d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFF));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  void Short(int v) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void Byte(std::uint8_t b) { bytes_.push_back(b); }
  void String(std::string_view utf8) {
    for (wchar_t c : Widen(utf8)) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  void WideString(const wchar_t* s) {
    for (; *s; ++s) Word(static_cast<std::uint16_t>(*s));
    Word(0);
  }
  void Ordinal(std::uint16_t value) {
    Word(0xFFFF);
    Word(value);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<std::uint32_t> Done() {
    Align();
    std::vector<std::uint32_t> out(bytes_.size() / 4);
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The predefined classes go by ordinal, the common controls by name.
constexpr std::uint16_t kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kListBox = 0x0083, kComboBox = 0x0085;

struct ItemClass {
  std::uint16_t ordinal = 0;  // 0: by name
  const wchar_t* name = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
};

ItemClass ClassOf(const ControlDef& c) {
  const bool border = (c.style & kBorder) != 0;
  switch (c.kind) {
    case Ctl::DefButton: return {kButton, nullptr, BS_DEFPUSHBUTTON | WS_TABSTOP};
    case Ctl::Button: return {kButton, nullptr, BS_PUSHBUTTON | WS_TABSTOP};
    case Ctl::Radio: return {kButton, nullptr, BS_AUTORADIOBUTTON};
    case Ctl::Edit:
      return {kEdit, nullptr, static_cast<DWORD>(ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | (border ? WS_BORDER : 0))};
    case Ctl::Combo:
      // No CBS_SORT: the model keeps the order (sorted adds, unsorted
      // inserts) and the control shows it.
      return {kComboBox, nullptr,
              static_cast<DWORD>(((c.style & kEditable) ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | CBS_AUTOHSCROLL |
                                 WS_TABSTOP | ((c.style & kVScroll) ? WS_VSCROLL : 0))};
    case Ctl::ListBox:
      // Lines are picked (mouse, Shift, Ctrl) to be copied.
      return {kListBox, nullptr,
              static_cast<DWORD>(LBS_NOINTEGRALHEIGHT | LBS_EXTENDEDSEL | WS_TABSTOP |
                                 ((c.style & kNotify) ? LBS_NOTIFY : 0) | ((c.style & kVScroll) ? WS_VSCROLL : 0) |
                                 WS_HSCROLL | (border ? WS_BORDER : 0))};
    case Ctl::Progress: return {0, PROGRESS_CLASSW, static_cast<DWORD>(border ? WS_BORDER : 0)};
    // The pages live inside the tab control: Tab moves into them.
    case Ctl::Tab: return {0, WC_TABCONTROLW, WS_TABSTOP | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT};
    case Ctl::Label: return {kStatic, nullptr, SS_LEFT | SS_NOPREFIX};
    case Ctl::Group: return {kButton, nullptr, BS_GROUPBOX};
    case Ctl::Icon: return {kStatic, nullptr, SS_ICON};
    // Drawn by its window from the model's picture (DialogWindow).
    case Ctl::Picture: return {kStatic, nullptr, static_cast<DWORD>(SS_OWNERDRAW | (border ? WS_BORDER : 0))};
  }
  return {kStatic, nullptr, SS_LEFT};
}

}  // namespace

std::vector<std::uint32_t> BuildDialogTemplate(const DialogDef& def, const TemplateOptions& options) {
  // A page is sized by its host; a window by what it shows.
  const TemplateLayout layout = LayOutShown(def, options.showAll || def.child);
  Writer w;
  DWORD style = DS_SETFONT;
  if (def.child) {
    // A page: a child that takes part in its host's keyboard navigation.
    style |= WS_CHILD | DS_CONTROL;
  } else {
    style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | WS_VISIBLE;
    style |= options.resizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : DS_MODALFRAME;
    if (options.minimizeBox) style |= WS_MINIMIZEBOX;
  }
  w.Word(1);       // dlgVer
  w.Word(0xFFFF);  // signature: DLGTEMPLATEEX
  w.Dword(0);      // helpID
  w.Dword(def.child ? WS_EX_CONTROLPARENT : 0);
  w.Dword(style);
  w.Word(static_cast<std::uint16_t>(def.controls.size()));
  w.Short(0);
  w.Short(0);
  w.Short(layout.w);
  w.Short(layout.h);
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.String(def.caption);
  const std::string_view face = options.font.empty() ? def.font : options.font;
  const int points = options.pointSize > 0 ? options.pointSize : (def.pointSize > 0 ? def.pointSize : 9);
  w.Short(points);
  w.Word(FW_NORMAL);
  w.Byte(0);               // italic
  w.Byte(GB2312_CHARSET);  // the captions are Chinese
  w.String(face);

  for (std::size_t i = 0; i < def.controls.size(); ++i) {
    const ControlDef& c = def.controls[i];
    const DuRect& at = layout.places[i];
    w.Align();
    ItemClass k = ClassOf(c);
    DWORD s = WS_CHILD | k.style;
    if (c.shown || options.showAll) s |= WS_VISIBLE;
    if (!c.enabled) s |= WS_DISABLED;
    if (c.style & kGroupStart) s |= WS_GROUP | (c.kind == Ctl::Radio ? WS_TABSTOP : 0);
    w.Dword(0);  // helpID
    w.Dword(k.exStyle);
    w.Dword(s);
    w.Short(at.x);
    w.Short(at.y);
    w.Short(at.w);
    w.Short(at.h);
    w.Dword(static_cast<std::uint32_t>(c.id == kNoId ? -1 : c.id));
    if (k.ordinal)
      w.Ordinal(k.ordinal);
    else
      w.WideString(k.name);
    if (c.kind == Ctl::Icon)
      w.Ordinal(128);  // icon resource 128
    else
      w.String(c.text);
    w.Word(0);  // no creation data
  }
  return w.Done();
}

}  // namespace zv::win
