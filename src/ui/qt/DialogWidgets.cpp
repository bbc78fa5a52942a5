#include "ui/qt/DialogWidgets.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>
#include <functional>
#include <span>

#include "ui/qt/Icon.h"
#include "ui/qt/Thumbnail.h"

namespace zv {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A tab control: the bar on top, a panel below; the host adds the pages.
// Laid out, the panel holds the pages in one cell of a grid, each keeping
// its room while hidden, so switching pages never resizes the window.
class TabControl final : public QWidget {
 public:
  explicit TabControl(bool laidOut) : bar(new QTabBar(this)), panel(new QFrame(this)), laidOut_(laidOut) {
    bar->setDrawBase(false);
    bar->setExpanding(false);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    if (laidOut_) {
      // Every tab in sight: the bar asks for the width of all its tabs.
      bar->setUsesScrollButtons(false);
      auto* column = new QVBoxLayout(this);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(0);
      column->addWidget(bar);
      column->addWidget(panel, 1);
      auto* cell = new QGridLayout(panel);
      cell->setContentsMargins(4, 4, 4, 4);
      // Shown with the control: until then a widget never shown keeps its
      // layout from hearing that it grew (tabs inserted before the window
      // first shows).
      bar->setVisible(true);
      panel->setVisible(true);
    }
  }
  void resizeEvent(QResizeEvent*) override {
    if (laidOut_) return;
    int barHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, width(), barHeight);
    panel->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
  }
  QTabBar* bar;
  QFrame* panel;

 private:
  bool laidOut_;
};

// --- Layout placement ---

// A control's rectangle in dialog units as it shows closed: a combo box's
// template height is that of its dropped-down list.
struct Box {
  int x, y, w, h;
  int Right() const { return x + w; }
  int Bottom() const { return y + h; }
  long Area() const { return static_cast<long>(w) * h; }
  bool Contains(const Box& o) const { return o.x >= x && o.y >= y && o.Right() <= Right() && o.Bottom() <= Bottom(); }
};

Box BoxOf(const ControlDef& c) { return {c.x, c.y, c.w, c.kind == Ctl::Combo ? std::min(c.h, 14) : c.h}; }

// A label taller than one line of text wraps.
bool Wraps(const ControlDef& c) { return c.kind == Ctl::Label && c.h > 12; }

// Controls that take the width their row leaves over.
bool Widens(const ControlDef& c) {
  switch (c.kind) {
    case Ctl::Edit:
    case Ctl::Combo:
    case Ctl::ListBox:
    case Ctl::Progress:
    case Ctl::Tab:
    case Ctl::Group: return true;
    default: return Wraps(c);
  }
}

// Gaps wider than this (dialog units) separate controls that stand apart,
// e.g. "清空" at the left and "取消" at the right of one row.
constexpr int kApart = 20;
// A row of buttons reaching across this much of its frame fills it.
constexpr double kFilling = 0.85;

// A group frame: an etched rectangle with the caption set into its top
// line. QGroupBox puts the caption above a shrunk frame and expects the
// framed controls as children; here they are siblings placed by the template.
// The innermost frame around each control; -1: the surface itself.
std::vector<int> FramesOf(std::span<const ControlDef> controls) {
  const int n = static_cast<int>(controls.size());
  std::vector<int> frame(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const Box b = BoxOf(controls[i]);
    for (int j = 0; j < n; ++j) {
      if (j == i || controls[j].kind != Ctl::Group || !BoxOf(controls[j]).Contains(b)) continue;
      if (frame[i] < 0 || BoxOf(controls[j]).Area() < BoxOf(controls[frame[i]]).Area()) frame[i] = j;
    }
  }
  return frame;
}

// The rows of a frame's controls, top to bottom, each left to right:
// controls whose middle lies within the first control of a row share it.
std::vector<std::vector<int>> RowsOf(std::vector<int> items, std::span<const ControlDef> controls) {
  std::sort(items.begin(), items.end(), [&](int a, int b) {
    return std::pair(controls[a].y, controls[a].x) < std::pair(controls[b].y, controls[b].x);
  });
  std::vector<std::vector<int>> rows;
  Box rowBox{};
  for (int i : items) {
    const Box b = BoxOf(controls[i]);
    const int middle = b.y + b.h / 2;
    if (rows.empty() || middle < rowBox.y || middle >= rowBox.Bottom()) {
      rows.emplace_back();
      rowBox = b;
    }
    rows.back().push_back(i);
  }
  for (auto& row : rows) std::sort(row.begin(), row.end(), [&](int a, int b) { return controls[a].x < controls[b].x; });
  return rows;
}

// Where a row's free room goes: to what widens, shared by radio buttons,
// before the controls (a row kept to the right), between controls that
// stand apart, to buttons that fill the row, or after the controls.
enum class Room { Widening, Radios, Lead, Apart, Buttons, Trail };
struct RowShape {
  Room room = Room::Trail;
  bool apart = false;      // some gap is wider than kApart
  std::size_t widest = 0;  // the widest gap, before row[widest]
};

int GapBefore(const std::vector<int>& row, std::size_t k, std::span<const ControlDef> controls) {
  return controls[row[k]].x - BoxOf(controls[row[k - 1]]).Right();
}

RowShape ShapeOf(const std::vector<int>& row, std::span<const ControlDef> controls, const Box& area) {
  RowShape shape;
  bool widens = false, radios = true, buttons = true;
  for (std::size_t k = 0; k < row.size(); ++k) {
    const ControlDef& c = controls[row[k]];
    widens = widens || Widens(c);
    radios = radios && c.kind == Ctl::Radio;
    buttons = buttons && (c.kind == Ctl::Button || c.kind == Ctl::DefButton);
    if (k > 0) {
      shape.apart = shape.apart || GapBefore(row, k, controls) > kApart;
      if (shape.widest == 0 || GapBefore(row, k, controls) > GapBefore(row, shape.widest, controls)) shape.widest = k;
    }
  }
  const ControlDef& first = controls[row.front()];
  const bool fills = BoxOf(controls[row.back()]).Right() - first.x >= kFilling * area.w;
  if (widens)
    shape.room = Room::Widening;
  else if (radios)
    shape.room = Room::Radios;
  else if (shape.apart || (fills && !buttons && shape.widest > 0))
    shape.room = Room::Apart;  // e.g. label, radios ... button
  else if (fills && buttons)
    shape.room = Room::Buttons;
  else if (first.x - area.x > kApart)
    shape.room = Room::Lead;
  return shape;
}

class GroupFrame final : public QWidget {
 public:
  explicit GroupFrame(const QString& title) { setTitle(title); }
  void setTitle(const QString& title) {
    title_ = title;
    update();
  }
  QString title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    const QRect r = rect().adjusted(0, top, -2, -2);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(r.translated(1, 1));
    if (title_.isEmpty()) return;
    const QRect text(7, 0, fm.horizontalAdvance(title_) + 4, fm.height());
    p.fillRect(text, palette().color(QPalette::Window));
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter, title_);
  }

 private:
  QString title_;
};

}  // namespace

QFont DialogFont(const DialogDef& def) {
  QFont font(Q(def.font));
  // Without the template's own face the nearest CJK face stands in; a Latin
  // default would leave the captions as empty boxes.
  font.setFamilies({Q(def.font), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
  font.setPointSize(def.pointSize > 0 ? def.pointSize : 9);
  return font;
}

DialogUnits UnitsOf(const QFont& font) {
  // As the dialog manager measures: the average width of the Latin letters
  // and the em height of the font (SimSun has no internal leading, so its
  // em height is its cell height).
  QFontMetrics fm(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  DialogUnits u;
  u.baseX = std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
  u.baseY = std::max(1, QFontInfo(font).pixelSize());
  return u;
}

DialogWidgets::DialogWidgets(Dialog& model, QWidget* surface, const DialogUnits& units, bool showAll,
                             Placement placement)
    : model_(model), guard_(std::make_unique<QObject>()), units_(units), showAll_(showAll), placement_(placement) {
  // Template order is creation order, so it is also the stacking order.
  for (const ControlDef& c : model.Def().controls) {
    QWidget* w = Build(c);
    w->setParent(surface);
    all_.push_back(w);
    if (c.id != kNoId) {
      byId_[c.id] = w;
      Connect(c, w);
    }
  }
  if (placement_ == Placement::Layout) {
    Arrange(surface);
  } else {
    for (std::size_t i = 0; i < all_.size(); ++i) {
      const ControlDef& c = model.Def().controls[i];
      QRect r = units_.Rect(c.x, c.y, c.w, c.h);
      // The template's height is that of the dropped-down list.
      if (c.kind == Ctl::Combo) r.setHeight(std::min(r.height(), all_[i]->sizeHint().height()));
      all_[i]->setGeometry(r);
      if (c.kind != Ctl::Label && c.kind != Ctl::Group && c.kind != Ctl::Icon && c.kind != Ctl::Picture)
        focusOrder_.push_back(c.kind == Ctl::Tab ? static_cast<QWidget*>(TabBar(c.id)) : all_[i]);
    }
  }
  // Visibility last: moving a widget into a frame of its layout would
  // otherwise undo it.
  for (std::size_t i = 0; i < all_.size(); ++i) {
    const ControlDef& c = model.Def().controls[i];
    if (c.kind == Ctl::Combo) static_cast<QComboBox*>(all_[i])->setMaxVisibleItems(std::max(5, c.h / 14));
    all_[i]->setVisible(showAll_ || c.shown);
    all_[i]->setEnabled(c.enabled);
  }
  SyncAll();
  model_.SetView(this);
}

void DialogWidgets::Arrange(QWidget* surface) {
  const std::span<const ControlDef> controls(model_.Def().controls);
  const std::vector<int> frame = FramesOf(controls);
  std::map<int, std::vector<int>> inside;
  for (int i = 0; i < static_cast<int>(frame.size()); ++i) inside[frame[i]].push_back(i);

  // Whether a control is, or holds, a list box: its row takes the slack.
  std::function<bool(int)> takesSlack = [&](int i) {
    if (controls[i].kind == Ctl::ListBox) return true;
    if (controls[i].kind != Ctl::Group) return false;
    for (int k : inside[i])
      if (takesSlack(k)) return true;
    return false;
  };

  std::function<void(int, QBoxLayout*, Box)> fill = [&](int container, QBoxLayout* column, Box area) {
    bool slack = false;
    for (const std::vector<int>& row : RowsOf(inside[container], controls)) {
      auto* line = new QHBoxLayout;
      line->setSpacing(6);
      const RowShape shape = ShapeOf(row, controls, area);
      bool rowSlack = false;
      if (shape.room == Room::Lead) line->addStretch(1);
      for (std::size_t k = 0; k < row.size(); ++k) {
        const int i = row[k];
        const ControlDef& c = controls[i];
        rowSlack = rowSlack || takesSlack(i);
        if (shape.room == Room::Apart && k > 0 &&
            (GapBefore(row, k, controls) > kApart || (!shape.apart && k == shape.widest)))
          line->addStretch(1);
        QWidget* w = all_[static_cast<std::size_t>(i)];
        if (c.kind == Ctl::Group) {
          auto* inner = new QVBoxLayout(w);
          inner->setContentsMargins(6, 4, 6, 6);
          inner->setSpacing(4);
          fill(i, inner, Box{c.x + 4, c.y, c.w - 8, c.h});
        } else if (c.kind != Ctl::Label && c.kind != Ctl::Icon && c.kind != Ctl::Picture) {
          focusOrder_.push_back(c.kind == Ctl::Tab ? static_cast<QWidget*>(TabBar(c.id)) : w);
        }
        Place(c, w, line, shape.room == Room::Radios || shape.room == Room::Buttons ? 1 : 0);
      }
      if (shape.room == Room::Trail) line->addStretch(1);
      column->addLayout(line, rowSlack ? 1 : 0);
      slack = slack || rowSlack;
    }
    // Without a log the rows keep to the top.
    if (!slack) column->addStretch(1);
  };

  auto* top = new QVBoxLayout(surface);
  top->setContentsMargins(6, 6, 6, 6);
  top->setSpacing(4);
  fill(-1, top, Box{0, 0, model_.Def().w, model_.Def().h});
}

void DialogWidgets::Place(const ControlDef& c, QWidget* w, QHBoxLayout* line, int stretch) {
  // What widens takes the room beyond the size hints through its policy;
  // a stretch factor would hand out room regardless of them and squeeze a
  // control below its text.
  if (Widens(c) && c.kind != Ctl::Group) {
    // Only the width changes: a wrapping label keeps its height for its
    // width, else it takes its guessed height until something lays the
    // window out again (a page's hint, on the first tab switch).
    QSizePolicy policy = w->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    w->setSizePolicy(policy);
  }
  if (c.kind == Ctl::ListBox || c.kind == Ctl::Tab) w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A radio button answers clicks on its mark and caption only: it keeps
  // its own width at the left of its share.
  line->addWidget(w, stretch, c.kind == Ctl::Radio ? Qt::AlignLeft : Qt::Alignment());
}

DialogWidgets::~DialogWidgets() {
  model_.SetView(nullptr);
  guard_.reset();
}

QWidget* DialogWidgets::Control(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

QWidget* DialogWidgets::TabPanel(int id) const {
  auto it = tabPanels_.find(id);
  return it == tabPanels_.end() ? nullptr : it->second;
}

QTabBar* DialogWidgets::TabBar(int id) const {
  auto it = tabBars_.find(id);
  return it == tabBars_.end() ? nullptr : it->second;
}

QWidget* DialogWidgets::Build(const ControlDef& c) {
  const QString text = Q(c.text);
  switch (c.kind) {
    case Ctl::DefButton:
    case Ctl::Button: {
      auto* b = new QPushButton(text);
      b->setDefault(c.kind == Ctl::DefButton);
      b->setAutoDefault(false);
      return b;
    }
    case Ctl::Radio: {
      auto* r = new QRadioButton(text);
      // The model unchecks the rest of the group; the widget only mirrors.
      r->setAutoExclusive(false);
      return r;
    }
    case Ctl::Edit: {
      auto* e = new QLineEdit;
      e->setFrame((c.style & kBorder) != 0);
      return e;
    }
    case Ctl::Combo: {
      auto* cb = new QComboBox;
      cb->setEditable((c.style & kEditable) != 0);
      // Typed text must never turn into an item of the list.
      cb->setInsertPolicy(QComboBox::NoInsert);
      return cb;
    }
    case Ctl::ListBox: {
      auto* l = new QListWidget;
      l->setFrameShape((c.style & kBorder) ? QFrame::StyledPanel : QFrame::NoFrame);
      l->setSelectionMode(QAbstractItemView::SingleSelection);
      l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      l->setVerticalScrollBarPolicy((c.style & kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      return l;
    }
    case Ctl::Progress: {
      auto* p = new QProgressBar;
      p->setRange(0, 100);
      p->setValue(0);
      p->setTextVisible(false);
      return p;
    }
    case Ctl::Tab: {
      auto* t = new TabControl(placement_ == Placement::Layout);
      tabBars_[c.id] = t->bar;
      tabPanels_[c.id] = t->panel;
      return t;
    }
    case Ctl::Label: {
      auto* l = new QLabel(text);
      l->setAlignment(Qt::AlignLeft | (placement_ == Placement::Layout ? Qt::AlignVCenter : Qt::AlignTop));
      // Laid out, a label gets the width of its text unless the template
      // gives it more than one line.
      l->setWordWrap(placement_ == Placement::Template || Wraps(c));
      // Static text takes no clicks: what lies under it stays reachable and
      // a right click reaches the window's menu.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      return l;
    }
    case Ctl::Group: {
      // Laid out, a frame holds its controls, as a group box does.
      if (placement_ == Placement::Layout) return new QGroupBox(text);
      auto* g = new GroupFrame(text);
      // Drawn over its sibling controls; it must not swallow their clicks.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
    }
    case Ctl::Picture: {
      auto* l = new QLabel;
      if (c.style & kBorder) l->setFrameShape(QFrame::StyledPanel);
      // The template's size, laid out or placed: the picture is scaled into it.
      l->setFixedSize(units_.X(c.w), units_.Y(c.h));
      l->setAlignment(Qt::AlignCenter);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      return l;
    }
    case Ctl::Icon: {
      auto* l = new QLabel;
      l->setPixmap(AppIconPixmap());
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      return l;
    }
  }
  return new QWidget;
}

void DialogWidgets::Connect(const ControlDef& c, QWidget* w) {
  const int id = c.id;
  switch (c.kind) {
    case Ctl::DefButton:
    case Ctl::Button:
      QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, guard_.get(),
                       [this, id] { model_.UserClick(id); });
      break;
    case Ctl::Radio:
      QObject::connect(static_cast<QRadioButton*>(w), &QRadioButton::clicked, guard_.get(), [this, id] {
        model_.UserClick(id);
        // A click toggles the widget; the model says what is checked (a
        // checked radio stays checked, an unreachable one does not change).
        SyncRadios();
      });
      break;
    case Ctl::Edit:
      QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, guard_.get(), [this, id](const QString& s) {
        if (!model_.UserType(id, s.toStdString())) Changed(id, Aspect::Text, -1);
      });
      break;
    case Ctl::Combo: {
      auto* cb = static_cast<QComboBox*>(w);
      if (QLineEdit* edit = cb->lineEdit()) {
        QObject::connect(edit, &QLineEdit::textEdited, guard_.get(), [this, id](const QString& s) {
          if (!model_.UserType(id, s.toStdString())) Changed(id, Aspect::Text, -1);
        });
      }
      // Only a pick from the list is a selection change, never typed text.
      QObject::connect(cb, &QComboBox::activated, guard_.get(), [this, id](int index) {
        if (!model_.UserSelect(id, index)) Changed(id, Aspect::Selection, -1);
      });
      break;
    }
    case Ctl::Tab:
      QObject::connect(tabBars_[id], &QTabBar::currentChanged, guard_.get(), [this, id](int index) {
        if (index >= 0 && !model_.UserSelect(id, index)) Changed(id, Aspect::Selection, -1);
      });
      break;
    default: break;
  }
}

void DialogWidgets::SyncAll() {
  for (const auto& [id, w] : byId_) {
    const ControlState& s = model_.State(id);
    w->setVisible(showAll_ || s.shown);
    w->setEnabled(s.enabled);
    model_.Replay(id, *this);
  }
}

void DialogWidgets::SyncRadios() {
  for (const auto& [id, w] : byId_)
    if (model_.State(id).def->kind == Ctl::Radio) Changed(id, Aspect::Checked, -1);
}

void DialogWidgets::Changed(int id, Aspect aspect, int index) {
  QWidget* w = Control(id);
  if (!w) return;
  const ControlState& s = model_.State(id);
  const Ctl kind = s.def->kind;
  auto* combo = kind == Ctl::Combo ? static_cast<QComboBox*>(w) : nullptr;
  auto* list = kind == Ctl::ListBox ? static_cast<QListWidget*>(w) : nullptr;
  QTabBar* bar = kind == Ctl::Tab ? TabBar(id) : nullptr;
  // Mirroring the model must not come back as user input.
  const QSignalBlocker blockWidget(w);
  const QSignalBlocker blockBar(bar);

  switch (aspect) {
    case Aspect::Text: {
      const QString text = Q(s.text);
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Rewriting an equal text would move the cursor of a typing operator.
        if (e->text() != text) e->setText(text);
      } else if (combo) {
        if (combo->isEditable() && combo->currentText() != text) combo->setEditText(text);
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
      } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (kind == Ctl::Label) l->setText(text);
      }
      break;
    }
    case Aspect::Enabled: w->setEnabled(s.enabled); break;
    case Aspect::Shown: w->setVisible(showAll_ || s.shown); break;
    case Aspect::Checked:
      if (auto* r = qobject_cast<QRadioButton*>(w)) r->setChecked(s.checked);
      break;
    case Aspect::ItemInserted: {
      if (index < 0 || index >= static_cast<int>(s.items.size())) break;
      const std::string& item = s.items[static_cast<std::size_t>(index)];
      if (combo) {
        combo->insertItem(index, Q(item));
        if (itemTip) {
          QString tip = itemTip(id, item);
          if (!tip.isEmpty()) combo->setItemData(index, tip, Qt::ToolTipRole);
        }
        // Inserting into an empty combo selects the item; the model decides.
        if (combo->currentIndex() != s.curSel) {
          combo->setCurrentIndex(s.curSel);
          if (combo->isEditable()) combo->setEditText(Q(s.text));
        }
        if (itemsChanged) itemsChanged(id);
      } else if (list) {
        // A reply line comes with its line end; a list box line shows none
        // (an item view would give it an empty second line).
        QString line = Q(item);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
        list->insertItem(index, line);
      } else if (bar) {
        bar->insertTab(index, Q(item));
        // A hidden bar does not tell its layout that it grew.
        bar->updateGeometry();
        if (bar->currentIndex() != s.curSel && s.curSel >= 0) bar->setCurrentIndex(s.curSel);
      }
      break;
    }
    case Aspect::ItemsReset:
      if (combo) {
        combo->clear();
        if (combo->isEditable()) combo->setEditText(Q(s.text));
        if (itemsReset) itemsReset(id);
        if (itemsChanged) itemsChanged(id);
      } else if (list) {
        list->clear();
      } else if (bar) {
        while (bar->count() > 0) bar->removeTab(bar->count() - 1);
      }
      break;
    case Aspect::Selection:
      if (combo) {
        combo->setCurrentIndex(s.curSel);
        if (combo->isEditable() && combo->currentText() != Q(s.text)) combo->setEditText(Q(s.text));
      } else if (list) {
        // The newest line only: the earlier ones stay selected only where
        // the operator picked them.
        list->setCurrentRow(s.curSel, QItemSelectionModel::ClearAndSelect);
        if (QListWidgetItem* item = list->item(s.curSel)) list->scrollToItem(item);
      } else if (bar && s.curSel >= 0) {
        bar->setCurrentIndex(s.curSel);
      }
      break;
    case Aspect::Position:
      if (auto* p = qobject_cast<QProgressBar*>(w)) {
        // The model keeps what it was given; a bar cannot show past its ends.
        p->setValue(std::clamp(s.pos, p->minimum(), p->maximum()));
        if (positionChanged) positionChanged(id);
      }
      break;
    case Aspect::Image:
      if (auto* l = qobject_cast<QLabel*>(w); l && kind == Ctl::Picture) {
        if (s.image)
          l->setPixmap(PictureThumbnail(*s.image, l->contentsRect().size()));
        else
          l->clear();
      }
      break;
    case Aspect::Focus:
      w->setFocus(Qt::OtherFocusReason);
      // As the dialog manager hands an edit the focus: its text selected,
      // so what is typed next replaces it.
      if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
      break;
  }
}

}  // namespace zv
