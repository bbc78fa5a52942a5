#include "ui/qt/StationWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/RecordsView.h"
#include "production/ImageLoader.h"
#include "production/Models.h"
#include "records/Record.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "station/SlotRow.h"
#include "texts/RecordText.h"
#include "texts/RecordsViewText.h"
#include "texts/StationText.h"
#include "texts/TestText.h"
#include "ui/qt/DialogWidgets.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/Icon.h"
#include "ui/qt/Thumbnail.h"
#include "ui/qt/ToneColour.h"

namespace zv {
namespace words = text::station;
namespace {

using station::SlotState;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// How long a row's change may wait to be drawn with the others'.
constexpr int kRefreshMs = 100;

// A label's colour and weight are set through the palette and the font,
// not a style sheet: a style sheet fixes a label's font when it is first
// applied, so rows built before the window had its font kept a different one.
// Text colour and weight of a label, touched only when they change (a
// repaint and a re-layout each).
void SetLook(QLabel* w, const std::optional<QColor>& color, bool bold) {
  // Starts from the parent's palette, not the label's own, so that a call without a colour takes
  // back one set earlier, as when a port that was grey is plugged in again.
  QPalette p = w->parentWidget() ? w->parentWidget()->palette() : w->palette();
  if (color) p.setColor(QPalette::WindowText, *color);
  if (w->palette().color(QPalette::WindowText) != p.color(QPalette::WindowText)) w->setPalette(p);
  if (w->font().bold() != bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
  }
}

// Rows keep one height whatever they show: this much above the font's line.
constexpr int kRowPadding = 4;

// A scroll area with room above its rows for a header that stays.
class HeaderedScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  using QScrollArea::setViewportMargins;
};

// Room left for the title bar the window manager adds.
constexpr int kTitleBar = 32;

// The image loader lives as long as the process: a station keeps a pointer.
ImageLoader& Images() {
  static BmpFileLoader loader;
  return loader;
}

// A line of text that reads as a link and does `open` when clicked, or
// on Enter or Space while it has the focus; its text stays plain.
class LinkLabel final : public QLabel {
 public:
  LinkLabel(std::function<void()> open, QWidget* parent) : QLabel(parent), open_(std::move(open)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setForegroundRole(QPalette::Link);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) open_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      open_();
    } else {
      QLabel::keyPressEvent(e);
    }
  }

 private:
  std::function<void()> open_;
};

}  // namespace

StationWindow::StationWindow(const StationWindowOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window), roots_(options.portRoots.value_or(PortRoots{})) {
  setFont(DialogFont(res::MainDialog()));
  setWindowTitle(QString::fromUtf8(station::kStationTitle));
  setWindowIcon(AppIcon());

  station::StationOptions so;
  so.link = options.link;
  confirm_ = options.confirm;
  askPassFail_ = options.askPassFail;
  reportFolder_ = options.reportFolder;
  openInBrowser_ = options.openInBrowser;
  nowMs_ = options.nowMs;
  so.record = options.record;
  so.images = &Images();
  so.storePath = options.storePath.value_or(station::DefaultStorePath());
  station_ = std::make_unique<station::Station>(so);
  station_->SetView(this);
  // The jobs post from their threads into the station's queue, whose
  // descriptor wakes this thread's event loop.
  wake_ = std::make_unique<QSocketNotifier>(station_->Events().Fd(), QSocketNotifier::Read);
  connect(wake_.get(), &QSocketNotifier::activated, this, [this] { station_->DeliverEvents(); });

  auto* top = new QVBoxLayout(this);
  auto* jobBox = new QGroupBox(Q(words::kJobBox), this);
  BuildJobArea(jobBox);
  top->addWidget(jobBox);
  auto* slotBox = new QGroupBox(Q(words::kSlotBox), this);
  BuildSlotArea(slotBox);
  top->addWidget(slotBox, 1);
  // Sixteen slots in sight on a 1366 x 768 laptop with its task bar; on a
  // larger screen the window opens to use it.
  QSize size(1200, 720);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect work = screen->availableGeometry();
    size = QSize(std::max(1200, work.width() * 9 / 10), work.height() - kTitleBar);
  }
  resize(size);

  ShowJob();
  RebuildRows();
  ShowCounters();
  // The remembered picture, as the operator left it.
  station_->ReadPicture();

  refresh_ = new QTimer(this);
  refresh_->setSingleShot(true);
  refresh_->setInterval(kRefreshMs);
  connect(refresh_, &QTimer::timeout, this, &StationWindow::ShowDirtyRows);

  scanTimer_ = new QTimer(this);
  connect(scanTimer_, &QTimer::timeout, this, &StationWindow::Rescan);
  scanTimer_->start(std::max(10, options.scanIntervalMs));
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Rescan(); });
  Rescan();
  QStringList start;
  for (const std::string& line : options.startLines) start << Q(line);
  if (!start.isEmpty()) message_->setText(start.join(QLatin1Char('\n')));
}

void StationWindow::CloseOnSignal() {
  closingOnSignal_ = true;
  if (station_) station_->CancelAll();
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->close()) break;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || !w->isModal()) continue;
    if (auto* box = qobject_cast<QDialog*>(w))
      box->reject();
    else
      w->close();
  }
  // A box's loop returns only after this handler: the window closes from
  // its own loop, once no box is left over it.
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(10, this, [this] { CloseOnSignal(); });
    return;
  }
  close();
}

void StationWindow::closeEvent(QCloseEvent* event) {
  if (closingOnSignal_) {
    if (station_) station_->CancelAll();
    event->accept();
    return;
  }
  if (station_ && station_->AnyRunning()) {
    if (!Ask(station::kCloseQuestion)) {
      event->ignore();
      return;
    }
    station_->CancelAll();
  }
  event->accept();
}

bool StationWindow::Ask(const std::string& question) {
  if (confirm_) return confirm_(question);
  QMessageBox box(QMessageBox::Question, windowTitle(), Q(question), QMessageBox::Ok | QMessageBox::Cancel, this);
  box.button(QMessageBox::Ok)->setText(Q(std::string(res::String(res::IDS_OK))));
  box.button(QMessageBox::Cancel)->setText(Q(std::string(res::String(res::IDS_CANCEL))));
  // Enter and Escape both answer no.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

void StationWindow::PromptAsked(int id) {
  prompts_.push_back(id);
  QTimer::singleShot(0, this, [this] { AskPrompts(); });
}

void StationWindow::AskPrompts() {
  if (prompting_) return;
  prompting_ = true;
  while (!prompts_.empty()) {
    const int id = prompts_.front();
    prompts_.pop_front();
    const station::Slot* slot = station_->Find(id);
    if (!slot || !slot->question) continue;
    const std::string question = slot->path + "\n" + *slot->question;
    std::optional<bool> pass;
    if (askPassFail_) {
      pass = askPassFail_(question);
    } else {
      QMessageBox box(QMessageBox::Question, QString::fromUtf8(text::kPromptTitle), Q(question), QMessageBox::NoButton,
                      this);
      QPushButton* yes = box.addButton(QString::fromUtf8(text::kPromptPass), QMessageBox::AcceptRole);
      QPushButton* no = box.addButton(QString::fromUtf8(text::kPromptFail), QMessageBox::RejectRole);
      yes->setAutoDefault(false);
      no->setAutoDefault(false);
      box.exec();
      if (box.clickedButton() == yes) pass = true;
      if (box.clickedButton() == no) pass = false;
    }
    station_->AnswerPrompt(id, pass);
  }
  prompting_ = false;
}

// Goes to the error output only; the message label is left to JobMessage and the handlers here.
void StationWindow::FileProblem(const std::string& description) {
  std::fprintf(stderr, "zvtool: %s\n", description.c_str());
}

StationWindow::~StationWindow() {
  todaysWake_.reset();
  todays_.reset();
  // Nothing watches the station's queue once it is gone; what its jobs post
  // while they are cancelled stays there until the queue goes with them.
  wake_.reset();
  station_.reset();
}

void StationWindow::BuildJobArea(QWidget* box) {
  auto* grid = new QGridLayout(box);
  grid->addWidget(new QLabel(Q(words::kFirmwareLabel), box), 0, 0);
  firmware_ = new QLineEdit(box);
  grid->addWidget(firmware_, 0, 1, 1, 6);
  openFirmware_ = new QPushButton(Q(words::kOpenFirmware), box);
  grid->addWidget(openFirmware_, 0, 7);
  connect(openFirmware_, &QPushButton::clicked, this, &StationWindow::ChooseFirmware);

  grid->addWidget(new QLabel(Q(words::kPictureLabel), box), 1, 0);
  picture_ = new QLineEdit(box);
  picture_->setPlaceholderText(Q(words::kNoPicture));
  grid->addWidget(picture_, 1, 1, 1, 6);
  openPicture_ = new QPushButton(Q(words::kOpenPicture), box);
  grid->addWidget(openPicture_, 1, 7);
  connect(openPicture_, &QPushButton::clicked, this, &StationWindow::ChoosePicture);
  // A typed path is read once it is finished.
  connect(picture_, &QLineEdit::editingFinished, this, [this] {
    if (!station_->Picture()) station_->ReadPicture();
  });
  // Beside the paths: the picture as the units will show it.
  thumbnail_ = new QLabel(box);
  thumbnail_->setFrameShape(QFrame::StyledPanel);
  thumbnail_->setFixedSize(kThumbnailWidth + 2 * thumbnail_->frameWidth(),
                           kThumbnailHeight + 2 * thumbnail_->frameWidth());
  thumbnail_->setAlignment(Qt::AlignCenter);
  grid->addWidget(thumbnail_, 0, 8, 4, 1);

  grid->addWidget(new QLabel(QString::fromUtf8(text::kPlanLabel), box), 2, 0);
  plan_ = new QLineEdit(box);
  plan_->setPlaceholderText(Q(words::kNoPlan));
  grid->addWidget(plan_, 2, 1, 1, 6);
  auto* openPlan = new QPushButton(QString::fromUtf8(text::kOpenPlan), box);
  grid->addWidget(openPlan, 2, 7);
  connect(openPlan, &QPushButton::clicked, this, [this] {
    if (auto path = ChooseFileOver(this, kTestPlanChooser)) plan_->setText(Q(*path));
  });

  serialBox_ = new QCheckBox(Q(words::kSerialBox), box);
  grid->addWidget(serialBox_, 3, 0);
  grid->addWidget(new QLabel(Q(words::kModelLabel), box), 3, 1, Qt::AlignRight);
  model_ = new QComboBox(box);
  for (const ModelRow& m : kModels) model_->addItem(QString::fromUtf8(m.name));
  grid->addWidget(model_, 3, 2);
  grid->addWidget(new QLabel(Q(words::kFirstSerialLabel), box), 3, 3, Qt::AlignRight);
  auto* serialRow = new QHBoxLayout;
  code_ = new QLineEdit(box);
  code_->setEnabled(false);
  code_->setFixedWidth(60);
  middle_ = new QLineEdit(box);
  middle_->setFixedWidth(60);
  unit_ = new QLineEdit(box);
  unit_->setFixedWidth(48);
  unit_->setMaxLength(3);
  serialRow->addWidget(code_);
  serialRow->addWidget(middle_);
  serialRow->addWidget(unit_);
  serialRow->addStretch();
  grid->addLayout(serialRow, 3, 4, 1, 4);

  // Who works here, for the record's runs: typed, or a badge scanned into
  // it (its Enter keeps the name and selects it, so the next badge replaces it).
  records::Record* record = station_->Record();
  serialRow->addWidget(new QLabel(QString::fromUtf8(text::kOperatorLabel), box));
  operator_ = new QLineEdit(box);
  operator_->setFixedWidth(140);
  operator_->setEnabled(record != nullptr);
  if (record) operator_->setText(Q(record->Operator()));
  serialRow->addWidget(operator_);
  connect(operator_, &QLineEdit::textEdited, this, [record](const QString& name) {
    if (record) record->SetOperator(name.trimmed().toStdString());
  });
  connect(operator_, &QLineEdit::returnPressed, this, [this, record] {
    if (record) record->SetOperator(operator_->text().trimmed().toStdString());
    operator_->selectAll();
  });

  autoStart_ = new QCheckBox(Q(words::kAutoStart), box);
  grid->addWidget(autoStart_, 4, 0, 1, 2);
  startAll_ = new QPushButton(Q(words::kStartAll), box);
  startAll_->setMinimumWidth(100);
  grid->addWidget(startAll_, 4, 2);
  // The counters are a link: today's report of this station says what
  // lies behind them (the causes, the ports, the days before).
  counters_ = new LinkLabel([this] { OpenTodaysReport(); }, box);
  counters_->setToolTip(QString::fromUtf8(text::records_view::kTodaysReportTip));
  grid->addWidget(counters_, 4, 3, 1, 3);
  message_ = new QLabel(box);
  SetLook(message_, ColourOf(station::Tone::Failed), false);
  grid->addWidget(message_, 4, 6, 1, 2);
  grid->setColumnStretch(6, 1);

  for (QLineEdit* e : {firmware_, picture_, plan_, middle_, unit_})
    connect(e, &QLineEdit::textChanged, this, &StationWindow::JobEdited);
  connect(serialBox_, &QCheckBox::toggled, this, &StationWindow::JobEdited);
  connect(model_, &QComboBox::currentIndexChanged, this, &StationWindow::JobEdited);
  connect(autoStart_, &QCheckBox::toggled, this, [this](bool on) { station_->SetAutoStart(on); });
  connect(startAll_, &QPushButton::clicked, this, [this] {
    message_->clear();
    station_->StartAll();
  });
}

void StationWindow::BuildSlotArea(QWidget* box) {
  auto* v = new QVBoxLayout(box);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(Q(words::kPortLabel), box));
  portCombo_ = new QComboBox(box);
  portCombo_->setEditable(true);
  portCombo_->setMinimumWidth(320);
  bar->addWidget(portCombo_);
  add_ = new QPushButton(Q(words::kAddSlot), box);
  bar->addWidget(add_);
  addAll_ = new QPushButton(QString::fromUtf8(station::kAddAllAction), box);
  bar->addWidget(addAll_);
  connect(addAll_, &QPushButton::clicked, this, [this] {
    message_->clear();
    station_->AddAllSlots();
  });
  bar->addStretch();
  v->addLayout(bar);
  connect(add_, &QPushButton::clicked, this, &StationWindow::AddChosenPort);

  auto* scroll = new HeaderedScrollArea(box);
  scroll_ = scroll;
  scroll->setWidgetResizable(true);
  rowsHost_ = new QWidget(scroll);
  grid_ = new QGridLayout(rowsHost_);
  grid_->setVerticalSpacing(2);
  scroll->setWidget(rowsHost_);
  header_ = new QWidget(scroll);
  header_->setGeometry(0, 0, 0, 0);  // placed over the viewport, never on it
  const int headerHeight = fontMetrics().height() + kRowPadding;
  for (const char* title : station::kSlotColumns) {
    auto* h = new QLabel(QString::fromUtf8(title), header_);
    SetLook(h, std::nullopt, true);
    headerTitles_.push_back(h);
  }
  scroll->setViewportMargins(0, headerHeight, 0, 0);
  rowsHost_->installEventFilter(this);
  scroll->viewport()->installEventFilter(this);
  connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &StationWindow::PlaceHeader);
  v->addWidget(scroll, 1);
}

bool StationWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == rowsHost_ || (scroll_ && watched == scroll_->viewport())) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Move))
    QTimer::singleShot(0, this, &StationWindow::PlaceHeader);
  return QWidget::eventFilter(watched, event);
}

void StationWindow::PlaceHeader() {
  if (!header_ || !scroll_) return;
  const QRect view = scroll_->viewport()->geometry();
  const int height = view.top() - scroll_->frameWidth();
  header_->setGeometry(view.left(), scroll_->frameWidth(), view.width(), height);
  const int shift = rowsHost_->mapTo(scroll_->viewport(), QPoint(0, 0)).x();
  for (std::size_t c = 0; c < headerTitles_.size(); ++c) {
    const QRect cell = grid_->cellRect(0, static_cast<int>(c));
    if (cell.width() <= 0) continue;
    headerTitles_[c]->setGeometry(cell.left() + shift, 0, cell.width(), height);
  }
}

void StationWindow::RebuildRows() {
  // Few slots, rarely changed: the table is built anew.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  rows_.clear();
  dirty_.clear();
  // Row 0 holds no text: it keeps each column as wide as its title, which
  // the header above the viewport shows.
  columnKeepers_.clear();
  int col = 0;
  for (QLabel* title : headerTitles_) {
    auto* keeper = new QWidget(rowsHost_);
    keeper->setFixedSize(title->sizeHint().width(), 0);
    grid_->addWidget(keeper, 0, col++);
    columnKeepers_.push_back(keeper);
  }
  QFont big = font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  const int rowHeight = std::max(fontMetrics().height() + kRowPadding, QFontMetrics(big).height() + 2);
  int r = 1;
  for (const station::Slot& slot : station_->Slots()) {
    Row row;
    row.slot = slot.id;
    row.port = new QLabel(rowsHost_);
    row.port->setMinimumWidth(220);
    row.identity = new QLabel(rowsHost_);
    row.identity->setMinimumWidth(130);
    row.bar = new QProgressBar(rowsHost_);
    row.bar->setRange(0, 100);
    row.bar->setMinimumWidth(150);
    row.left = new QLabel(rowsHost_);
    row.left->setMinimumWidth(50);
    row.state = new QLabel(rowsHost_);
    row.state->setMinimumWidth(110);
    // Larger than the rest of the row: the verdict is read from across the bench.
    row.state->setFont(big);
    row.line = new QLabel(rowsHost_);
    row.line->setMinimumWidth(170);
    auto* buttons = new QWidget(rowsHost_);
    auto* h = new QHBoxLayout(buttons);
    h->setContentsMargins(0, 0, 0, 0);
    row.cancel = new QPushButton(QString::fromUtf8(station::kCancelAction), buttons);
    row.retry = new QPushButton(QString::fromUtf8(station::kRetryAction), buttons);
    row.remove = new QPushButton(QString::fromUtf8(station::kRemoveAction), buttons);
    row.up = new QPushButton(QString::fromUtf8(station::kMoveUpAction), buttons);
    row.down = new QPushButton(QString::fromUtf8(station::kMoveDownAction), buttons);
    for (QPushButton* b : {row.cancel, row.retry, row.remove, row.up, row.down}) {
      b->setMaximumWidth(52);
      h->addWidget(b);
    }
    const int id = slot.id;
    connect(row.cancel, &QPushButton::clicked, this, [this, id] { station_->Cancel(id); });
    connect(row.retry, &QPushButton::clicked, this, [this, id] {
      message_->clear();
      station_->Start(id);
    });
    // Deferred: the button that was clicked is deleted with its row.
    connect(row.remove, &QPushButton::clicked, this,
            [this, id] { QTimer::singleShot(0, this, [this, id] { station_->RemoveSlot(id); }); });
    col = 0;
    for (QWidget* w : {static_cast<QWidget*>(row.port), static_cast<QWidget*>(row.identity),
                       static_cast<QWidget*>(row.bar), static_cast<QWidget*>(row.left),
                       static_cast<QWidget*>(row.state), static_cast<QWidget*>(row.line), buttons}) {
      // One height whatever the row shows: what does not fit is in the tooltip.
      w->setFixedHeight(rowHeight);
      grid_->addWidget(w, r, col++);
    }
    for (QPushButton* b : {row.cancel, row.retry, row.remove, row.up, row.down}) b->setFixedHeight(rowHeight);
    // Deferred, as 删除: the rows are built anew.
    connect(row.up, &QPushButton::clicked, this,
            [this, id] { QTimer::singleShot(0, this, [this, id] { station_->MoveSlot(id, -1); }); });
    connect(row.down, &QPushButton::clicked, this,
            [this, id] { QTimer::singleShot(0, this, [this, id] { station_->MoveSlot(id, 1); }); });
    rows_.push_back(row);
    ShowSlot(rows_.back());
    ++r;
  }
  grid_->setColumnStretch(5, 1);
  grid_->setRowStretch(r, 1);
  PlaceHeader();
  QTimer::singleShot(0, this, &StationWindow::PlaceHeader);
}

// Progress arrives several times a second per slot: only what changed is
// touched, since a new style sheet or text costs a re-layout and a repaint.
static void SetText(QLabel* w, const QString& text) {
  if (w->text() != text) w->setText(text);
}

static void SetButtonText(QPushButton* b, const QString& text) {
  if (b->text() != text) b->setText(text);
}

void StationWindow::ShowSlot(const Row& row) {
  const station::Slot* s = station_->Find(row.slot);
  if (!s) return;
  const std::vector<station::Slot>& all = station_->Slots();
  const station::SlotRow r = station::RowOf(*s, static_cast<std::size_t>(s - all.data()), all.size());
  SetText(row.port, Q(r.port));
  SetLook(row.port, ColourOf(r.portTone), false);
  SetText(row.identity, Q(r.identity));
  if (row.bar->value() != r.percent) row.bar->setValue(r.percent);
  // A verdict shows on the bar too, where the unit got to: red for a
  // failure, green for a pass; a unit under way has the window's colour.
  QPalette look = palette();
  if (r.stateTone == station::Tone::Failed || r.stateTone == station::Tone::Passed)
    look.setColor(QPalette::Highlight, *ColourOf(r.stateTone));
  if (look.color(QPalette::Highlight) != row.bar->palette().color(QPalette::Highlight)) row.bar->setPalette(look);
  SetText(row.left, Q(r.timeLeft));
  SetText(row.state, Q(r.state));
  SetLook(row.state, ColourOf(r.stateTone), r.stateBold);
  SetText(row.line, Q(r.lastLine));
  if (row.line->toolTip() != Q(r.history)) row.line->setToolTip(Q(r.history));
  row.cancel->setEnabled(r.canCancel);
  if (r.start) SetButtonText(row.retry, QString::fromUtf8(r.start));
  row.retry->setEnabled(r.canStart);
  row.remove->setEnabled(r.canRemove);
  row.up->setEnabled(r.canMoveUp);
  row.down->setEnabled(r.canMoveDown);
}

void StationWindow::ShowCounters() { counters_->setText(Q(station_->GetCounters().Text())); }

void StationWindow::OpenTodaysReport() {
  records::Record* record = station_->Record();
  RecordsView::Options o;
  o.reportFolder = reportFolder_;
  o.openInBrowser = openInBrowser_ ? openInBrowser_ : [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  };
  o.nowMs = nowMs_;
  todaysWake_.reset();
  todays_ = std::make_unique<RecordsView>(record ? record->store() : nullptr, o);
  todaysWake_ = std::make_unique<QSocketNotifier>(todays_->Done().Fd(), QSocketNotifier::Read);
  connect(todaysWake_.get(), &QSocketNotifier::activated, this, [this] {
    if ((todays_->Deliver() & RecordsView::kReport) && !todays_->ReportWritten())
      message_->setText(Q(todays_->ReportLine()));
  });
  todays_->RequestTodaysReport(record ? record->Station() : std::string());
}

bool StationWindow::ReportPending() const { return todays_ && todays_->Reporting(); }

void StationWindow::ShowJob() {
  showingJob_ = true;
  const station::Setup& j = station_->CurrentSetup();
  firmware_->setText(Q(j.firmwarePath));
  picture_->setText(Q(j.picturePath));
  plan_->setText(Q(j.testPlanPath));
  serialBox_->setChecked(j.writeSerial);
  const int m = model_->findText(Q(j.model));
  model_->setCurrentIndex(m < 0 ? 0 : m);
  const ModelRow* row = FindModel(model_->currentText().toStdString());
  code_->setText(row ? QString::fromUtf8(row->code) : QString());
  middle_->setText(Q(j.middle));
  unit_->setText(Q(j.firstUnit));
  autoStart_->setChecked(station_->AutoStart());
  showingJob_ = false;
}

void StationWindow::JobEdited() {
  if (showingJob_) return;
  station::Setup j;
  j.firmwarePath = firmware_->text().toStdString();
  j.picturePath = picture_->text().toStdString();
  j.testPlanPath = plan_->text().toStdString();
  j.writeSerial = serialBox_->isChecked();
  j.model = model_->currentText().toStdString();
  j.middle = middle_->text().toStdString();
  j.firstUnit = unit_->text().toStdString();
  const ModelRow* row = FindModel(j.model);
  code_->setText(row ? QString::fromUtf8(row->code) : QString());
  station_->SetSetup(j);
}

void StationWindow::ChooseFirmware() {
  // Setting the text sends textChanged, so the choice reaches the station through JobEdited like
  // typed text. A dialog that was cancelled gives no path and changes nothing.
  if (auto path = ChooseFileOver(this, kFirmwareChooser)) firmware_->setText(Q(*path));
}

void StationWindow::ChoosePicture() {
  auto path = ChooseFileOver(this, kPictureChooser);
  if (!path) return;
  picture_->setText(Q(*path));
  station_->ReadPicture();
}

void StationWindow::PictureChanged() {
  const std::shared_ptr<const job::Payload>& picture = station_->Picture();
  if (picture)
    thumbnail_->setPixmap(PictureThumbnail(picture->data, thumbnail_->contentsRect().size()));
  else
    thumbnail_->clear();
}

void StationWindow::AddChosenPort() {
  const std::string text = portCombo_->currentText().trimmed().toStdString();
  if (text.empty()) return;
  const std::string path = DevicePathFor(text);
  auto it = std::find_if(ports_.begin(), ports_.end(), [&path](const PortInfo& p) { return p.path == path; });
  const std::optional<int> added = it != ports_.end() ? station_->AddSlot(*it) : station_->AddSlot(path);
  // Twice the same port would run two jobs on one instrument.
  if (!added)
    message_->setText(Q(std::string(words::kSlotExists) + path));
  else
    message_->clear();
}

void StationWindow::WatchFolders() {
  // Simulators register in the registry folder, the system's ports appear
  // in /dev; a change in either is read at once instead of at the next tick.
  const std::string registry = roots_.registryDir.empty() ? DefaultRegistryDir() : roots_.registryDir;
  for (const std::string& dir : {registry, roots_.devDir}) {
    const QString d = Q(dir);
    // Called at each scan, so a folder that appears later is picked up then. The test of
    // directories() avoids adding one twice, and a deleted folder, which Qt stops watching, is
    // added again once it is back.
    if (!watcher_->directories().contains(d) && QFileInfo(d).isDir()) watcher_->addPath(d);
  }
}

void StationWindow::Rescan() {
  WatchFolders();
  auto ports = ListPorts(roots_);
  std::vector<PortInfo> list = ports ? std::move(*ports) : std::vector<PortInfo>{};
  if (!SameListing(list, ports_)) {
    ports_ = list;
    const QString typed = portCombo_->currentText();
    portCombo_->clear();
    for (const PortInfo& p : ports_) {
      portCombo_->addItem(Q(p.path));
      portCombo_->setItemData(portCombo_->count() - 1, Q(p.description), Qt::ToolTipRole);
    }
    portCombo_->setCurrentText(typed);
  }
  station_->UpdatePorts(ports_);
}

void StationWindow::SlotChanged(int id) {
  // Eight slots report several times a second each; their rows are redrawn
  // together a few times a second rather than once per report. A job that
  // starts or ends shows at once: the operator's buttons depend on it.
  for (const Row& r : rows_) {
    const station::Slot* s = station_->Find(id);
    // The cancel button tells what was drawn last. If a job starts in an idle slot, Running() is
    // true while the button is still disabled, so the row is drawn now; a mere progress report
    // finds them equal and waits.
    if (r.slot == id && s && s->Running() != r.cancel->isEnabled()) {
      // Just about to be drawn, so a redraw still pending for it is not needed.
      dirty_.erase(id);
      ShowSlot(r);
      return;
    }
  }
  dirty_.insert(id);
  // A running timer is not restarted: with steady reports it would be pushed back again and again
  // and the rows would not be drawn.
  if (!refresh_->isActive()) refresh_->start();
}

void StationWindow::ShowDirtyRows() {
  for (const Row& r : rows_)
    if (dirty_.count(r.slot)) ShowSlot(r);
  dirty_.clear();
}

// This deletes the row widgets, so it must not be reached from inside a row button's own click;
// the remove button therefore defers its call.
void StationWindow::SlotsChanged() { RebuildRows(); }

void StationWindow::CountersChanged() { ShowCounters(); }

void StationWindow::JobChanged() {
  showingJob_ = true;
  unit_->setText(Q(station_->CurrentSetup().firstUnit));
  showingJob_ = false;
}

void StationWindow::StationMessage(const std::string& line) { message_->setText(Q(line)); }

}  // namespace zv
