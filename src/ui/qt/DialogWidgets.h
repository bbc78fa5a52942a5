// Real widgets for one dialog model: built from its template, placed
// absolutely, kept in step with the model (DialogView) and feeding the
// operator's input back to it.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Dialog.h"

class QObject;
class QWidget;
class QTabBar;

namespace zv {

// Dialog units of one font: x * baseX / 4 and y * baseY / 8 pixels.
struct DialogUnits {
  int baseX = 6;
  int baseY = 12;
  int X(int du) const { return (du * baseX + 2) / 4; }
  int Y(int du) const { return (du * baseY + 4) / 8; }
  QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
};

// The template's face when the machine has it, else a CJK face, so the
// Chinese captions never fall back to empty boxes.
QFont DialogFont(const DialogDef& def);
DialogUnits UnitsOf(const QFont& font);

class DialogWidgets final : public DialogView {
 public:
  // Builds every control of the model's template as a child of `surface`.
  // showAll: hidden controls are shown anyway (the service view); the model
  // keeps its own state.
  DialogWidgets(Dialog& model, QWidget* surface, const DialogUnits& units, bool showAll);
  ~DialogWidgets() override;
  DialogWidgets(const DialogWidgets&) = delete;
  DialogWidgets& operator=(const DialogWidgets&) = delete;

  QWidget* Control(int id) const;
  // The widget of the template's n-th control, labels and frames included.
  QWidget* ControlAt(std::size_t n) const { return n < all_.size() ? all_[n] : nullptr; }
  QTabBar* TabBar(int id) const;

  // Tooltip for an item inserted into a combo box; empty for none.
  std::function<QString(int id, const std::string& item)> itemTip;
  // A combo box's items were reset (a cached look-up may be stale).
  std::function<void(int id)> itemsReset;
  // The program showed or hid the dialog itself (a page inside a tab).
  std::function<void(bool shown)> dialogShown;

  void Changed(int id, Aspect aspect, int index) override;
  void DialogShown(bool shown) override {
    if (dialogShown) dialogShown(shown);
  }

 private:
  QWidget* Build(const ControlDef& c);
  void Connect(const ControlDef& c, QWidget* w);
  void SyncAll();
  void SyncRadios();

  Dialog& model_;
  // Context of every input connection: they end with this object, not
  // with the widgets, which the window destroys later.
  std::unique_ptr<QObject> guard_;
  DialogUnits units_;
  bool showAll_;
  std::vector<QWidget*> all_;
  std::map<int, QWidget*> byId_;
  std::map<int, QTabBar*> tabBars_;
};

}  // namespace zv
