// The window layer's model of one dialog: every control of its template
// with the state a window system would keep (text, enabled, shown, checked,
// items, selection, position, focus), and the table that binds
// (control id, event) to a handler, the way a message map does.
//
// The model is the headless front end; the Qt front end mirrors it through
// DialogView and feeds user input back through the User* calls. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "res/Template.h"

namespace zv {

enum class Event { Clicked, Changed, SelChange };

enum class Aspect { Text, Enabled, Shown, Checked, ItemInserted, ItemsReset, Selection, Position, Focus, Image };

// Observer of a dialog model (the Qt front end). index: the item of
// ItemInserted, otherwise -1.
class DialogView {
 public:
  virtual ~DialogView() = default;
  virtual void Changed(int id, Aspect aspect, int index) = 0;
  virtual void DialogShown(bool shown) = 0;
};

struct ControlState {
  const ControlDef* def = nullptr;
  std::string text;
  bool shown = true;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;  // combo box, list box
  int curSel = -1;                 // combo box, list box, tab control
  int pos = 0;                     // progress bar
  // A picture control's boot screen: its RGB565 bytes as the transfer
  // sends them (the whole screen); null: none.
  std::shared_ptr<const std::vector<std::uint8_t>> image;
};

class Dialog {
 public:
  using Handler = std::function<void()>;

  explicit Dialog(const DialogDef& def);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogDef& Def() const { return def_; }
  bool Has(int id) const { return controls_.count(id) != 0; }
  const ControlState& State(int id) const;
  // Tells `view` what control `id` holds (text, items, selection, check,
  // position), as to a view that shows it afresh.
  void Replay(int id, DialogView& view) const;
  std::vector<int> Ids() const;  // in template order

  // --- what the program does to its controls ---
  std::string Text(int id) const;
  void SetText(int id, const std::string& text);  // an edit also fires Changed
  bool Enabled(int id) const;
  void Enable(int id, bool on);
  bool Shown(int id) const;
  void Show(int id, bool on);
  bool Checked(int id) const;
  void SetCheck(int id, bool on);
  int Pos(int id) const;
  void SetPos(int id, int pos);  // progress bar; kept as given
  // A picture control's boot screen (null: none), shared, not copied.
  void SetImage(int id, std::shared_ptr<const std::vector<std::uint8_t>> rgb565);
  int Focus() const { return focus_; }
  void SetFocus(int id);

  // Combo box, list box and tab control items.
  const std::vector<std::string>& Items(int id) const;
  int Count(int id) const;
  void ResetContent(int id);
  int AddString(int id, const std::string& s);                // sorted when the style says so
  int InsertString(int id, int index, const std::string& s);  // never sorted
  int CurSel(int id) const;
  void SetCurSel(int id, int index);

  // The dialog window itself.
  bool Visible() const { return visible_; }
  void ShowDialog(bool on);
  // A child dialog is out of reach while its host control is disabled.
  // Its view is told, as a change of each control's Enabled aspect, when
  // the host control is enabled or disabled, so it can show what it reaches.
  void SetHost(Dialog* parent, int hostId);
  bool Reachable(int id) const;

  // --- the message map ---
  void On(int id, Event ev, Handler h);
  void Fire(int id, Event ev);

  // --- user input (front ends, scripted mode) ---
  // Each returns false, changing nothing, when the control is out of reach.
  bool UserClick(int id);                       // button; radio: checks it, unchecks its group
  bool UserType(int id, const std::string& s);  // edit or editable combo: text, then Changed for an edit
  bool UserSelect(int id, int index);           // combo or tab: selection, then SelChange

  void SetView(DialogView* view) { view_ = view; }

 private:
  ControlState& At(int id);
  void Notify(int id, Aspect a, int index = -1);
  // Every control's reach may have changed.
  void NotifyReach();
  void CheckRadio(int id);

  const DialogDef& def_;
  std::map<int, ControlState> controls_;
  std::vector<int> order_;
  std::map<std::pair<int, Event>, Handler> handlers_;
  DialogView* view_ = nullptr;
  Dialog* host_ = nullptr;
  int hostId_ = 0;
  std::vector<Dialog*> guests_;  // the dialogs this one hosts
  int focus_ = kNoId;
  bool visible_ = true;
};

}  // namespace zv
