// Real Win32 controls for one dialog model: the dialog window was made from
// the model's template; this keeps its controls in step with the model
// (DialogView) and feeds the operator's input back to it (WM_COMMAND and
// WM_NOTIFY into the model's User* calls).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialog/Dialog.h"

namespace zv::win {

class DialogWindow final : public DialogView {
 public:
  // showAll: hidden controls stay shown (the service view); the model keeps
  // its own state.
  DialogWindow(Dialog& model, HWND hwnd, bool showAll);
  ~DialogWindow() override;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND Hwnd() const { return hwnd_; }
  HWND Control(int id) const { return ::GetDlgItem(hwnd_, id); }
  Dialog& Model() { return model_; }

  // The dialog procedure's share: true when the message was the model's.
  bool OnCommand(WPARAM wparam, LPARAM lparam);
  bool OnNotify(const NMHDR& header);
  // WM_DRAWITEM: a picture control draws the model's picture. True when
  // the control was the model's.
  bool OnDrawItem(const DRAWITEMSTRUCT& item);

  // The program showed or hid the dialog itself (a page inside a tab).
  std::function<void(bool shown)> dialogShown;

  void Changed(int id, Aspect aspect, int index) override;
  void DialogShown(bool shown) override;

 private:
  void SyncAll();
  void SyncRadios();
  std::string ControlText(HWND w) const;
  // The model's item `index` of control `id` (window `w`) into the control.
  void ItemInserted(int id, HWND w, const ControlState& s, int index);

  Dialog& model_;
  HWND hwnd_;
  bool showAll_;
  // Set while the model is mirrored: the notifications that the controls
  // send back then are the program's own doing, not the operator's.
  int mirroring_ = 0;
};

}  // namespace zv::win
