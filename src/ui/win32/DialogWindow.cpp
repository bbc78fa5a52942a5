#include "ui/win32/DialogWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/WinText.h"
#include "ui/win32/Thumbnail.h"

namespace zv::win {
namespace {

// Holds the depth up for one scope. It is a count, not a flag, because Changed calls itself: a
// combo insert that goes on to fix the selection takes it 1, 2, 1, 0, and the inner end must not
// let echoes through while the outer call is still writing.
class Mirroring {
 public:
  explicit Mirroring(int& depth) : depth_(depth) { ++depth_; }
  ~Mirroring() { --depth_; }
  Mirroring(const Mirroring&) = delete;
  Mirroring& operator=(const Mirroring&) = delete;

 private:
  int& depth_;
};

}  // namespace

// The model must outlive this object, since the destructor still calls it to take the view away.
DialogWindow::DialogWindow(Dialog& model, HWND hwnd, bool showAll) : model_(model), hwnd_(hwnd), showAll_(showAll) {
  SyncAll();
  model_.SetView(this);
}

DialogWindow::~DialogWindow() { model_.SetView(nullptr); }

std::string DialogWindow::ControlText(HWND w) const {
  // The reported length can exceed the real one, so it only sizes the buffer, with one place more
  // for the terminating NUL; the count actually copied then trims the string.
  int n = ::GetWindowTextLengthW(w);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(w, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return Narrow(text);
}

void DialogWindow::SyncAll() {
  for (int id : model_.Ids()) {
    const ControlState& s = model_.State(id);
    if (HWND w = Control(id)) {
      ::ShowWindow(w, showAll_ || s.shown ? SW_SHOWNA : SW_HIDE);
      ::EnableWindow(w, model_.Reachable(id));
    }
    model_.Replay(id, *this);
  }
}

// A click on an automatic radio button also unchecks its neighbours, so every radio is rewritten
// from the model, not just the one clicked.
void DialogWindow::SyncRadios() {
  for (int id : model_.Ids())
    if (model_.State(id).def->kind == Ctl::Radio) Changed(id, Aspect::Checked, -1);
}

void DialogWindow::DialogShown(bool shown) {
  if (dialogShown) dialogShown(shown);
}

void DialogWindow::Changed(int id, Aspect aspect, int index) {
  HWND w = Control(id);
  if (!w || !model_.Has(id)) return;
  const ControlState& s = model_.State(id);
  const Ctl kind = s.def->kind;
  Mirroring guard(mirroring_);

  switch (aspect) {
    case Aspect::Text: {
      if (kind == Ctl::ListBox || kind == Ctl::Progress || kind == Ctl::Tab || kind == Ctl::Icon ||
          kind == Ctl::Picture)
        break;
      if (kind == Ctl::Combo && !(s.def->style & kEditable)) break;
      // Rewriting an equal text would move the cursor of a typing operator.
      if (ControlText(w) != s.text) ::SetWindowTextW(w, Widen(s.text).c_str());
      break;
    }
    case Aspect::Enabled:
      // As the model reaches it: a page's controls are greyed while its tab
      // control is, which Win32 does not do for a child dialog by itself.
      ::EnableWindow(w, model_.Reachable(id));
      break;
    case Aspect::Shown: ::ShowWindow(w, showAll_ || s.shown ? SW_SHOWNA : SW_HIDE); break;
    case Aspect::Checked:
      if (kind == Ctl::Radio) ::SendMessageW(w, BM_SETCHECK, s.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case Aspect::ItemInserted: ItemInserted(id, w, s, index); break;
    case Aspect::ItemsReset:
      if (kind == Ctl::Combo) {
        ::SendMessageW(w, CB_RESETCONTENT, 0, 0);
        if (s.def->style & kEditable) ::SetWindowTextW(w, Widen(s.text).c_str());
      } else if (kind == Ctl::ListBox) {
        ::SendMessageW(w, LB_RESETCONTENT, 0, 0);
        ::SendMessageW(w, LB_SETHORIZONTALEXTENT, 0, 0);
      } else if (kind == Ctl::Tab) {
        ::SendMessageW(w, TCM_DELETEALLITEMS, 0, 0);
      }
      break;
    case Aspect::Selection:
      if (kind == Ctl::Combo) {
        ::SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(s.curSel), 0);
        if ((s.def->style & kEditable) && ControlText(w) != s.text) ::SetWindowTextW(w, Widen(s.text).c_str());
      } else if (kind == Ctl::ListBox) {
        // The model's line (the newest) becomes the one picked, in view; in
        // a list of several picked lines LB_SETCURSEL does nothing.
        ::SendMessageW(w, LB_SETSEL, FALSE, -1);
        if (s.curSel >= 0) {
          ::SendMessageW(w, LB_SETSEL, TRUE, s.curSel);
          ::SendMessageW(w, LB_SETCARETINDEX, static_cast<WPARAM>(s.curSel), FALSE);
        }
      } else if (kind == Ctl::Tab && s.curSel >= 0) {
        ::SendMessageW(w, TCM_SETCURSEL, static_cast<WPARAM>(s.curSel), 0);
      }
      break;
    case Aspect::Position:
      if (kind == Ctl::Progress) {
        // The model keeps what it was given; a bar cannot show past its ends.
        ::SendMessageW(w, PBM_SETPOS, static_cast<WPARAM>(std::clamp(s.pos, 0, 100)), 0);
      }
      break;
    case Aspect::Image: ::InvalidateRect(w, nullptr, TRUE); break;
    case Aspect::Focus:
      // Through the dialog manager, so that the default button follows.
      ::SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(w), TRUE);
      break;
  }
}

void DialogWindow::ItemInserted(int id, HWND w, const ControlState& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.items.size())) return;
  std::wstring item = Widen(s.items[static_cast<std::size_t>(index)]);
  if (s.def->kind == Ctl::Combo) {
    ::SendMessageW(w, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.c_str()));
    // Inserting never selects on its own; the model decides.
    if (::SendMessageW(w, CB_GETCURSEL, 0, 0) != s.curSel) Changed(id, Aspect::Selection, -1);
  } else if (s.def->kind == Ctl::ListBox) {
    // A reply line comes with its line end; a list box would draw it
    // as a box after the text.
    while (!item.empty() && (item.back() == L'\n' || item.back() == L'\r')) item.pop_back();
    ::SendMessageW(w, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.c_str()));
    // Wide enough to scroll to the end of the longest line.
    HDC dc = ::GetDC(w);
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(w, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(w, dc);
    const auto extent = static_cast<int>(::SendMessageW(w, LB_GETHORIZONTALEXTENT, 0, 0));
    if (size.cx + 8 > extent) ::SendMessageW(w, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + 8), 0);
  } else if (s.def->kind == Ctl::Tab) {
    TCITEMW tc{};
    tc.mask = TCIF_TEXT;
    std::wstring text = item;
    tc.pszText = text.data();
    ::SendMessageW(w, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tc));
    if (s.curSel >= 0) ::SendMessageW(w, TCM_SETCURSEL, static_cast<WPARAM>(s.curSel), 0);
  }
}

bool DialogWindow::OnCommand(WPARAM wparam, LPARAM lparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  HWND w = reinterpret_cast<HWND>(lparam);
  if (!w || !model_.Has(id) || mirroring_) return false;
  const Ctl kind = model_.State(id).def->kind;
  switch (kind) {
    case Ctl::DefButton:
    case Ctl::Button:
      if (code != BN_CLICKED) return false;
      model_.UserClick(id);
      return true;
    case Ctl::Radio:
      if (code != BN_CLICKED) return false;
      model_.UserClick(id);
      // The click changed the control; the model says what is checked.
      SyncRadios();
      return true;
    case Ctl::Edit:
      if (code != EN_CHANGE) return false;
      if (!model_.UserType(id, ControlText(w))) Changed(id, Aspect::Text, -1);
      return true;
    case Ctl::Combo:
      if (code == CBN_EDITCHANGE) {
        if (!model_.UserType(id, ControlText(w))) Changed(id, Aspect::Text, -1);
        return true;
      }
      // Only a pick from the list is a selection change, never typed text.
      if (code == CBN_SELCHANGE) {
        const auto index = static_cast<int>(::SendMessageW(w, CB_GETCURSEL, 0, 0));
        if (!model_.UserSelect(id, index)) Changed(id, Aspect::Selection, -1);
        return true;
      }
      return false;
    default: return false;
  }
}

bool DialogWindow::OnNotify(const NMHDR& header) {
  const int id = static_cast<int>(header.idFrom);
  if (!model_.Has(id) || mirroring_ || header.code != TCN_SELCHANGE) return false;
  const auto index = static_cast<int>(::SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0));
  // The tab has already moved by now, so a refusal moves it back. With no tab selected (-1) the
  // model is not asked, yet the notification still counts as handled.
  if (index >= 0 && !model_.UserSelect(id, index)) Changed(id, Aspect::Selection, -1);
  return true;
}

bool DialogWindow::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int id = static_cast<int>(item.CtlID);
  if (!model_.Has(id) || model_.State(id).def->kind != Ctl::Picture) return false;
  const auto& image = model_.State(id).image;
  DrawPicture(item.hDC, item.rcItem, image ? std::span<const std::uint8_t>(*image) : std::span<const std::uint8_t>());
  return true;
}

}  // namespace zv::win
