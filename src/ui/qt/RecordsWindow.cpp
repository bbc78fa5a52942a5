#include "ui/qt/RecordsWindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "records/RecordStore.h"
#include "records/ViewText.h"
#include "texts/RecordsViewText.h"
#include "ui/qt/ToneColour.h"

namespace zv {
namespace {

namespace words = text::records_view;

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

// The role a row's tone is kept in, beside the colour it is drawn in.
constexpr int kToneRole = Qt::UserRole + 1;

RecordsView::Options ViewOptions(const RecordsWindow::Hooks& hooks) {
  RecordsView::Options o;
  o.limit = hooks.limit;
  o.reportFolder = hooks.reportFolder;
  o.beforeRead = hooks.beforeRead;
  o.openInBrowser = hooks.openInBrowser ? hooks.openInBrowser : [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  };
  return o;
}

void Paint(QTableWidgetItem* item, station::Tone tone) {
  item->setData(kToneRole, int(tone));
  if (auto colour = ColourOf(tone)) item->setForeground(*colour);
}

}  // namespace

RecordsWindow::RecordsWindow(records::RecordStore* store, QWidget* parent, Hooks hooks)
    : QDialog(parent), view_(store, ViewOptions(hooks)), hooks_(std::move(hooks)) {
  setWindowTitle(U(words::kTitle));
  auto* layout = new QVBoxLayout(this);
  // Two bars: the period, the model and failures; then the serial number
  // (taking the width), port, station and the buttons.
  auto* period = new QHBoxLayout;
  auto* unit = new QHBoxLayout;
  auto field = [&](QHBoxLayout* bar, const char* label, const char* hint, int width) {
    bar->addWidget(new QLabel(U(label), this));
    auto* edit = new QLineEdit(this);
    if (hint) edit->setPlaceholderText(U(hint));
    edit->setClearButtonEnabled(true);
    if (width) edit->setFixedWidth(width);
    bar->addWidget(edit, width ? 0 : 1);
    return edit;
  };
  from_ = field(period, words::kFrom, words::kDayHint, 120);
  to_ = field(period, words::kTo, words::kDayHint, 120);
  model_ = field(period, words::kModel, nullptr, 100);
  failed_ = new QCheckBox(U(words::kFailedOnly), this);
  period->addWidget(failed_);
  period->addStretch(1);
  serial_ = field(unit, words::kSerial, words::kSerialHint, 0);
  port_ = field(unit, words::kPort, nullptr, 160);
  station_ = field(unit, words::kStation, nullptr, 120);
  auto button = [&](const char* text) {
    auto* b = new QPushButton(U(text), this);
    b->setAutoDefault(false);
    unit->addWidget(b);
    return b;
  };
  refresh_ = button(words::kRefresh);
  export_ = button(words::kExport);
  report_ = button(words::kReport);
  layout->addLayout(period);
  layout->addLayout(unit);

  table_ = new QTableWidget(0, int(records::kViewColumns.size()), this);
  QStringList headers;
  for (const char* c : records::kViewColumns) headers << U(c);
  table_->setHorizontalHeaderLabels(headers);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setVisible(false);
  // Rows of one line each, so that a screen holds many.
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionsClickable(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  layout->addWidget(table_, 1);
  status_ = new QLabel(this);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);

  for (QLineEdit* e : {model_, serial_, port_, station_})
    connect(e, &QLineEdit::textChanged, this, [this] { Reload(); });
  // A day is read once it is whole (or cleared), not at every digit.
  for (QLineEdit* e : {from_, to_}) {
    connect(e, &QLineEdit::textChanged, this, [this](const QString& t) {
      if (t.trimmed().isEmpty() || t.trimmed().size() >= 10) Reload();
    });
    connect(e, &QLineEdit::editingFinished, this, [this] { Reload(); });
  }
  connect(failed_, &QCheckBox::toggled, this, [this] { Reload(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { Reload(true); });
  connect(export_, &QPushButton::clicked, this, [this] { Export(); });
  connect(report_, &QPushButton::clicked, this, [this] { Report(); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    view_.SortBy(std::size_t(column));
    Draw();
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenHistory(row); });
  // The view's reads end on its own thread; their results come in here.
  done_ = new QSocketNotifier(view_.Done().Fd(), QSocketNotifier::Read, this);
  connect(done_, &QSocketNotifier::activated, this, [this] { Delivered(); });
  resize(1000, 520);
  Reload(true);
}

// The watch goes before the view's queue does; the view cuts its read short.
RecordsWindow::~RecordsWindow() { delete done_; }

void RecordsWindow::Delivered() {
  const unsigned changed = view_.Deliver();
  if (changed & RecordsView::kRows) Draw();
  if (changed & RecordsView::kHistory) ShowHistory(view_.History());
  if (changed & RecordsView::kReport) {
    report_->setEnabled(true);
    status_->setText(Q(view_.Status()) + QStringLiteral("  ") + Q(view_.ReportLine()));
  }
}

void RecordsWindow::Reload(bool askLine) {
  RecordsCriteria c;
  c.from = from_->text().toStdString();
  c.to = to_->text().toStdString();
  c.failedOnly = failed_->isChecked();
  c.model = model_->text().toStdString();
  c.serial = serial_->text().toStdString();
  c.port = port_->text().toStdString();
  c.station = station_->text().toStdString();
  // Typed wrong: said at once, nothing shown. Else the rows shown stay and
  // the line says they are being read.
  if (!view_.Request(c, askLine))
    Draw();
  else
    status_->setText(Q(view_.Status()));
}

void RecordsWindow::Draw() {
  table_->setRowCount(0);
  table_->setRowCount(int(view_.Rows()));
  for (int i = 0; i < int(view_.Rows()); ++i) {
    const std::vector<std::string>& cells = view_.Cells(std::size_t(i));
    const station::Tone tone = view_.ToneOf(std::size_t(i));
    for (int c = 0; c < int(cells.size()); ++c) {
      auto* item = new QTableWidgetItem(Q(cells[std::size_t(c)]));
      if (c == 0) item->setToolTip(Q(view_.TipOf(std::size_t(i))));
      Paint(item, tone);
      table_->setItem(i, c, item);
    }
  }
  table_->resizeColumnsToContents();
  table_->horizontalHeader()->setSortIndicator(int(view_.SortColumn()),
                                               view_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
  status_->setText(Q(view_.Status()));
  export_->setEnabled(view_.Rows() > 0);
}

void RecordsWindow::OpenHistory(int row) {
  if (row < 0 || std::size_t(row) >= view_.Rows()) return;
  view_.RequestHistory(std::size_t(row));
}

void RecordsWindow::ShowHistory(const UnitHistory& h) {
  if (!history_) {
    history_ = new QDialog(this);
    auto* layout = new QVBoxLayout(history_);
    historyTree_ = new QTreeWidget(history_);
    QStringList headers;
    for (const char* c : records::kViewColumns) headers << U(c);
    historyTree_->setHeaderLabels(headers);
    historyTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(historyTree_);
    history_->resize(900, 400);
    connect(history_, &QDialog::finished, this, [this] {
      history_->deleteLater();
      history_ = nullptr;
      historyTree_ = nullptr;
    });
  }
  history_->setWindowTitle(U(words::kHistoryTitle) + QStringLiteral(" - ") + Q(h.unit));
  historyTree_->clear();
  if (!h.error.empty()) {
    auto* item = new QTreeWidgetItem(historyTree_, QStringList{U(words::kReadFailed) + Q(h.error)});
    item->setFirstColumnSpanned(true);
  }
  for (const UnitHistory::RunPart& run : h.runs) {
    auto* top = new QTreeWidgetItem(historyTree_, QStringList{Q(run.heading)});
    top->setFirstColumnSpanned(true);
    top->setData(0, kToneRole, int(run.tone));
    if (auto colour = ColourOf(run.tone)) top->setForeground(0, *colour);
    for (std::size_t s = 0; s < run.steps.size(); ++s) {
      QStringList cells;
      for (const std::string& cell : run.steps[s]) cells << Q(cell);
      auto* step = new QTreeWidgetItem(top, cells);
      step->setData(0, kToneRole, int(run.stepTones[s]));
      if (auto colour = ColourOf(run.stepTones[s]))
        for (int c = 0; c < cells.size(); ++c) step->setForeground(c, *colour);
    }
    top->setExpanded(true);
  }
  for (int c = 0; c < historyTree_->columnCount(); ++c) historyTree_->resizeColumnToContents(c);
  history_->show();
  history_->raise();
}

QTreeWidget* RecordsWindow::HistoryShown() const { return historyTree_; }

void RecordsWindow::Export() {
  const QString path = hooks_.saveAs ? hooks_.saveAs()
                                     : QFileDialog::getSaveFileName(this, U(words::kExport),
                                                                    QStringLiteral("records.csv"), U(words::kCsvFiles));
  if (path.isEmpty()) return;
  std::string line;
  view_.ExportCsv(path.toStdString(), &line);
  status_->setText(Q(view_.Status()) + QStringLiteral("  ") + Q(line));
}

void RecordsWindow::Report() {
  // Written off the window's thread; once is enough until it is there.
  view_.RequestReport();
  report_->setEnabled(false);
  status_->setText(Q(view_.Status()) + QStringLiteral("  ") + U(words::kReportWriting));
}

}  // namespace zv
