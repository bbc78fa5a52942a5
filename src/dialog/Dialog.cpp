/*
 * Holds the state of a dialog's controls and passes each change on to the attached view and the
 * bound handlers. Program setters store the new state and then tell the view; the User* calls
 * first test Reachable, then change state and fire the event. Handlers run synchronously inside
 * the call that caused them and see the state already updated. Dialogs hosted in another are
 * linked by raw pointers in both directions, which SetHost and the destructor keep in step.
 */
#include "dialog/Dialog.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "platform/PortList.h"

namespace zv {

// Keeps a reference to `def` and pointers to its controls, so the template must outlive the
// dialog. Controls with kNoId get no state and cannot be addressed.
Dialog::Dialog(const DialogDef& def) : def_(def) {
  for (const ControlDef& c : def.controls) {
    if (c.id == kNoId) continue;
    ControlState s;
    s.def = &c;
    s.shown = c.shown;
    s.enabled = c.enabled;
    // Edits and combo boxes start empty; their template text is not taken over.
    if (c.kind != Ctl::Edit && c.kind != Ctl::Combo) s.text = std::string(c.text);
    controls_.emplace(c.id, std::move(s));
    order_.push_back(c.id);
  }
}

// An unknown id throws std::out_of_range, and so do the getters and setters built on this; use Has
// first when the id is uncertain.
const ControlState& Dialog::State(int id) const {
  auto it = controls_.find(id);
  if (it == controls_.end()) throw std::out_of_range("no control " + std::to_string(id));
  return it->second;
}

ControlState& Dialog::At(int id) { return const_cast<ControlState&>(State(id)); }

void Dialog::Replay(int id, DialogView& view) const {
  const ControlState& s = State(id);
  view.Changed(id, Aspect::Text, -1);
  // The reset comes before the insertions, so the view drops old items first, and the selection
  // follows once the items it refers to exist.
  view.Changed(id, Aspect::ItemsReset, -1);
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) view.Changed(id, Aspect::ItemInserted, i);
  view.Changed(id, Aspect::Selection, -1);
  view.Changed(id, Aspect::Checked, -1);
  view.Changed(id, Aspect::Position, -1);
  if (s.def->kind == Ctl::Picture) view.Changed(id, Aspect::Image, -1);
}

std::vector<int> Dialog::Ids() const { return order_; }

Dialog::~Dialog() {
  if (host_) std::erase(host_->guests_, this);
  // A guest that outlives its host is left without one, so its reach then depends on its own
  // controls alone.
  for (Dialog* guest : guests_) guest->host_ = nullptr;
}

void Dialog::Notify(int id, Aspect a, int index) {
  if (view_) view_->Changed(id, a, index);
}

// Sends Enabled although no flag of this dialog changed; a view has to ask Reachable, not just
// Enabled, to show the right state.
void Dialog::NotifyReach() {
  for (int id : order_) Notify(id, Aspect::Enabled);
}

void Dialog::SetHost(Dialog* parent, int hostId) {
  // Leaving the old host first keeps a dialog in at most one guest list. A null parent just
  // detaches it.
  if (host_) std::erase(host_->guests_, this);
  host_ = parent;
  hostId_ = hostId;
  if (host_) host_->guests_.push_back(this);
  NotifyReach();
}

std::string Dialog::Text(int id) const { return State(id).text; }

// Fires even when the text is unchanged, so a Changed handler that sets its own edit
// unconditionally would call itself without end.
void Dialog::SetText(int id, const std::string& text) {
  ControlState& s = At(id);
  s.text = text;
  Notify(id, Aspect::Text);
  // An edit reports every change of its text, also one made by the program.
  if (s.def->kind == Ctl::Edit) Fire(id, Event::Changed);
}

bool Dialog::Enabled(int id) const { return State(id).enabled; }

void Dialog::Enable(int id, bool on) {
  ControlState& s = At(id);
  if (s.enabled == on) return;
  s.enabled = on;
  Notify(id, Aspect::Enabled);
  for (Dialog* guest : guests_)
    if (guest->hostId_ == id) guest->NotifyReach();
}

bool Dialog::Shown(int id) const { return State(id).shown; }

void Dialog::Show(int id, bool on) {
  ControlState& s = At(id);
  if (s.shown == on) return;
  s.shown = on;
  Notify(id, Aspect::Shown);
}

bool Dialog::Checked(int id) const { return State(id).checked; }

void Dialog::SetCheck(int id, bool on) {
  ControlState& s = At(id);
  s.checked = on;
  Notify(id, Aspect::Checked);
}

int Dialog::Pos(int id) const { return State(id).pos; }

void Dialog::SetPos(int id, int pos) {
  At(id).pos = pos;
  Notify(id, Aspect::Position);
}

void Dialog::SetImage(int id, std::shared_ptr<const std::vector<std::uint8_t>> rgb565) {
  ControlState& s = At(id);
  // Compares the pointers, not the bytes: pixels altered in place under the same pointer would not
  // reach the view.
  if (s.image == rgb565) return;
  s.image = std::move(rgb565);
  Notify(id, Aspect::Image);
}

void Dialog::SetFocus(int id) {
  focus_ = id;
  Notify(id, Aspect::Focus);
}

const std::vector<std::string>& Dialog::Items(int id) const { return State(id).items; }

int Dialog::Count(int id) const { return static_cast<int>(State(id).items.size()); }

void Dialog::ResetContent(int id) {
  ControlState& s = At(id);
  s.items.clear();
  s.curSel = -1;
  if (s.def->kind == Ctl::Combo) s.text.clear();
  Notify(id, Aspect::ItemsReset);
}

int Dialog::AddString(int id, const std::string& str) {
  ControlState& s = At(id);
  auto pos = s.items.end();
  // A sorted list keeps the order of the system's port lists: runs of
  // digits by their value, the rest as text (COM1, COM5, COM12).
  if (s.def->style & kSorted)
    pos = std::upper_bound(s.items.begin(), s.items.end(), str,
                           [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
  // Taken before the insertion, which invalidates `pos`.
  int index = static_cast<int>(pos - s.items.begin());
  s.items.insert(pos, str);
  // Keeps the selection on the same item. With COM1 and COM12 in a sorted list and COM12 selected
  // (1), adding COM5 gives index 1 and moves the selection to 2.
  if (s.curSel >= index) ++s.curSel;
  Notify(id, Aspect::ItemInserted, index);
  return index;
}

int Dialog::InsertString(int id, int index, const std::string& str) {
  ControlState& s = At(id);
  // An index out of range appends: with three items, -1 and 7 both become 3.
  if (index < 0 || index > static_cast<int>(s.items.size())) index = static_cast<int>(s.items.size());
  s.items.insert(s.items.begin() + index, str);
  if (s.curSel >= index) ++s.curSel;
  Notify(id, Aspect::ItemInserted, index);
  return index;
}

int Dialog::CurSel(int id) const { return State(id).curSel; }

// Does not fire SelChange; UserSelect does that. An index out of range clears the selection, and
// with it a combo box's text.
void Dialog::SetCurSel(int id, int index) {
  ControlState& s = At(id);
  if (index < 0 || index >= static_cast<int>(s.items.size())) index = -1;
  s.curSel = index;
  if (s.def->kind == Ctl::Combo) s.text = index >= 0 ? s.items[index] : std::string();
  Notify(id, Aspect::Selection);
}

void Dialog::ShowDialog(bool on) {
  if (visible_ == on) return;
  visible_ = on;
  if (view_) view_->DialogShown(on);
}

// Tests Has first, so user input for an unknown id is refused rather than throwing. Only the
// direct host's control is consulted, and being hidden plays no part.
bool Dialog::Reachable(int id) const {
  if (!Has(id) || !Enabled(id)) return false;
  return host_ == nullptr || host_->Enabled(hostId_);
}

// One handler per id and event; a later call replaces the earlier one. Since Fire runs the handler
// in its place in the table, a handler must not rebind its own entry while it runs.
void Dialog::On(int id, Event ev, Handler h) { handlers_[{id, ev}] = std::move(h); }

void Dialog::Fire(int id, Event ev) {
  auto it = handlers_.find({id, ev});
  if (it != handlers_.end() && it->second) it->second();
}

void Dialog::CheckRadio(int id) {
  // An automatic radio button unchecks the others of its group: the run of
  // radio buttons from the last group start up to the next one.
  const auto& ctls = def_.controls;
  auto self = std::find_if(ctls.begin(), ctls.end(), [&](const ControlDef& c) { return c.id == id; });
  auto first = self;
  while (first != ctls.begin() && !(first->style & kGroupStart)) --first;
  for (auto it = first; it != ctls.end(); ++it) {
    // The first control may carry the group flag itself and must not end the run. With radios A
    // (group start), B, C and D (group start), clicking C walks back to A, unchecks A or B if
    // checked, and stops at D.
    if (it != first && (it->style & kGroupStart)) break;
    if (it->kind == Ctl::Radio && it->id != id && Checked(it->id)) SetCheck(it->id, false);
  }
  SetCheck(id, true);
}

bool Dialog::UserClick(int id) {
  if (!Reachable(id)) return false;
  // Checked before the event fires, so the handler reads the new choice.
  if (State(id).def->kind == Ctl::Radio) CheckRadio(id);
  Fire(id, Event::Clicked);
  return true;
}

bool Dialog::UserType(int id, const std::string& s) {
  if (!Reachable(id)) return false;
  ControlState& st = At(id);
  // curSel is left alone, so a combo box's text may differ from its selected item.
  st.text = s;
  Notify(id, Aspect::Text);
  if (st.def->kind == Ctl::Edit) Fire(id, Event::Changed);
  // Typing into a combo box is no selection change.
  return true;
}

// SelChange fires even when the same item is chosen again.
bool Dialog::UserSelect(int id, int index) {
  if (!Reachable(id)) return false;
  SetCurSel(id, index);
  Fire(id, Event::SelChange);
  return true;
}

}  // namespace zv
