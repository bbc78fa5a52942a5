// Real widgets for one dialog model: built from its template, placed
// either at the template's rectangles or in Qt layouts derived from them,
// kept in step with the model (DialogView) and feeding the operator's input
// back to it.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialog/Dialog.h"

class QObject;
class QWidget;
class QTabBar;
class QHBoxLayout;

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

enum class Placement {
  // The template's rectangles, in dialog units of the font.
  Template,
  // Qt layouts built from the template's arrangement: group frames hold the
  // controls inside them, controls side by side in the template share a row
  // (left to right), rows stack top to bottom. Every control gets the room
  // its text needs in the font in use, hidden controls take no room, and the
  // list box (the log) takes the slack when the surface grows.
  Layout,
};

class DialogWidgets final : public DialogView {
 public:
  // Builds every control of the model's template as a child of `surface`.
  // showAll: hidden controls are shown anyway (the service view); the model
  // keeps its own state.
  DialogWidgets(Dialog& model, QWidget* surface, const DialogUnits& units, bool showAll,
                Placement placement = Placement::Template);
  ~DialogWidgets() override;
  DialogWidgets(const DialogWidgets&) = delete;
  DialogWidgets& operator=(const DialogWidgets&) = delete;

  QWidget* Control(int id) const;
  // The widget of the template's n-th control, labels and frames included.
  QWidget* ControlAt(std::size_t n) const { return n < all_.size() ? all_[n] : nullptr; }
  QTabBar* TabBar(int id) const;
  // The area below a tab control's bar, where the host puts the pages.
  QWidget* TabPanel(int id) const;
  // The controls that can take the focus, in the order the eye reads them:
  // template order when placed by the template, else the layout's rows top
  // to bottom and left to right, a frame's controls where the frame stands.
  // A tab control stands for its bar.
  const std::vector<QWidget*>& FocusOrder() const { return focusOrder_; }

  // Tooltip for an item inserted into a combo box; empty for none.
  std::function<QString(int id, const std::string& item)> itemTip;
  // A combo box's items were reset (a cached look-up may be stale).
  std::function<void(int id)> itemsReset;
  // A combo box's list changed (an item inserted, or all removed).
  std::function<void(int id)> itemsChanged;
  // A progress bar moved.
  std::function<void(int id)> positionChanged;
  // The program showed or hid the dialog itself (a page inside a tab).
  std::function<void(bool shown)> dialogShown;

  void Changed(int id, Aspect aspect, int index) override;
  void DialogShown(bool shown) override {
    if (dialogShown) dialogShown(shown);
  }

 private:
  QWidget* Build(const ControlDef& c);
  void Arrange(QWidget* surface);
  // One control into its row: its size policy, its share of the row.
  void Place(const ControlDef& c, QWidget* w, QHBoxLayout* line, int stretch);
  void Connect(const ControlDef& c, QWidget* w);
  void SyncAll();
  void SyncRadios();

  Dialog& model_;
  // Context of every input connection: they end with this object, not
  // with the widgets, which the window destroys later.
  std::unique_ptr<QObject> guard_;
  DialogUnits units_;
  bool showAll_;
  Placement placement_;
  std::vector<QWidget*> all_;
  std::vector<QWidget*> focusOrder_;
  std::map<int, QWidget*> byId_;
  std::map<int, QTabBar*> tabBars_;
  std::map<int, QWidget*> tabPanels_;
};

}  // namespace zv
