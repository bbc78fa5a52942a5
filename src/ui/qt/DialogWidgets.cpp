#include "ui/qt/DialogWidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>

#include "ui/qt/Icon.h"

namespace zv {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A tab control: the bar on top, a panel below; the host adds the pages.
class TabControl final : public QWidget {
 public:
  explicit TabControl(QWidget* parent) : QWidget(parent), bar(new QTabBar(this)), panel(new QFrame(this)) {
    bar->setDrawBase(false);
    bar->setExpanding(false);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
  }
  void resizeEvent(QResizeEvent*) override {
    int barHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, width(), barHeight);
    panel->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
  }
  QTabBar* bar;
  QFrame* panel;
};

// A group frame: an etched rectangle with the caption set into its top
// line. QGroupBox puts the caption above a shrunk frame and expects the
// framed controls as children; here they are siblings placed by the template.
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

DialogWidgets::DialogWidgets(Dialog& model, QWidget* surface, const DialogUnits& units, bool showAll)
    : model_(model), guard_(std::make_unique<QObject>()), units_(units), showAll_(showAll) {
  // Template order is creation order, so it is also the stacking order.
  for (const ControlDef& c : model.Def().controls) {
    QWidget* w = Build(c);
    w->setParent(surface);
    QRect r = units_.Rect(c.x, c.y, c.w, c.h);
    if (c.kind == Ctl::Combo) {
      // The template's height is that of the dropped-down list.
      r.setHeight(std::min(r.height(), w->sizeHint().height()));
      static_cast<QComboBox*>(w)->setMaxVisibleItems(std::max(5, units_.Y(c.h) / std::max(1, r.height())));
    }
    w->setGeometry(r);
    w->setVisible(showAll_ || c.shown);
    w->setEnabled(c.enabled);
    all_.push_back(w);
    if (c.id != kNoId) {
      byId_[c.id] = w;
      Connect(c, w);
    }
  }
  SyncAll();
  model_.SetView(this);
}

DialogWidgets::~DialogWidgets() {
  model_.SetView(nullptr);
  guard_.reset();
}

QWidget* DialogWidgets::Control(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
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
      auto* t = new TabControl(nullptr);
      tabBars_[c.id] = t->bar;
      return t;
    }
    case Ctl::Label: {
      auto* l = new QLabel(text);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      l->setWordWrap(true);
      // Static text takes no clicks: what lies under it stays reachable and
      // a right click reaches the window's menu.
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      return l;
    }
    case Ctl::Group: {
      auto* g = new GroupFrame(text);
      // Drawn over its sibling controls; it must not swallow their clicks.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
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
      QObject::connect(static_cast<QPushButton*>(w), &QPushButton::clicked, guard_.get(), [this, id] { model_.UserClick(id); });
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
    default:
      break;
  }
}

void DialogWidgets::SyncAll() {
  for (const auto& [id, w] : byId_) {
    const ControlState& s = model_.State(id);
    w->setVisible(showAll_ || s.shown);
    w->setEnabled(s.enabled);
    Changed(id, Aspect::Text, -1);
    Changed(id, Aspect::ItemsReset, -1);
    for (int i = 0; i < static_cast<int>(s.items.size()); ++i) Changed(id, Aspect::ItemInserted, i);
    Changed(id, Aspect::Selection, -1);
    Changed(id, Aspect::Checked, -1);
    Changed(id, Aspect::Position, -1);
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
    case Aspect::Enabled:
      w->setEnabled(s.enabled);
      break;
    case Aspect::Shown:
      w->setVisible(showAll_ || s.shown);
      break;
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
      } else if (list) {
        list->insertItem(index, Q(item));
      } else if (bar) {
        bar->insertTab(index, Q(item));
        if (bar->currentIndex() != s.curSel && s.curSel >= 0) bar->setCurrentIndex(s.curSel);
      }
      break;
    }
    case Aspect::ItemsReset:
      if (combo) {
        combo->clear();
        if (combo->isEditable()) combo->setEditText(Q(s.text));
        if (itemsReset) itemsReset(id);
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
        list->setCurrentRow(s.curSel);
        if (QListWidgetItem* item = list->item(s.curSel)) list->scrollToItem(item);
      } else if (bar && s.curSel >= 0) {
        bar->setCurrentIndex(s.curSel);
      }
      break;
    case Aspect::Position:
      if (auto* p = qobject_cast<QProgressBar*>(w)) {
        // The model keeps what it was given; a bar cannot show past its ends.
        p->setValue(std::clamp(s.pos, p->minimum(), p->maximum()));
      }
      break;
    case Aspect::Focus:
      w->setFocus(Qt::OtherFocusReason);
      break;
  }
}

}  // namespace zv
