#include "ui/qt/RecordsWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "records/Recorder.h"
#include "records/ViewText.h"

namespace zv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RecordsWindow::RecordsWindow(records::Recorder* recorder, QWidget* parent) : QDialog(parent), recorder_(recorder) {
  setWindowTitle(QStringLiteral("生产记录"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(QStringLiteral("序列号:"), this));
  serial_ = new QLineEdit(this);
  serial_->setPlaceholderText(QStringLiteral("输入序列号或其一部分"));
  serial_->setClearButtonEnabled(true);
  bar->addWidget(serial_, 1);
  auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
  refresh->setAutoDefault(false);
  bar->addWidget(refresh);
  layout->addLayout(bar);

  table_ = new QTableWidget(0, int(records::kViewColumns.size()), this);
  QStringList headers;
  for (const char* c : records::kViewColumns) headers << QString::fromUtf8(c);
  table_->setHorizontalHeaderLabels(headers);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_, 1);
  status_ = new QLabel(this);
  layout->addWidget(status_);

  connect(serial_, &QLineEdit::textChanged, this, [this] { Reload(); });
  connect(refresh, &QPushButton::clicked, this, [this] { Reload(); });
  resize(900, 480);
  Reload();
}

void RecordsWindow::Reload() {
  table_->setRowCount(0);
  if (!recorder_) {
    status_->setText(QString::fromUtf8(records::kViewCannotOpenText));
    return;
  }
  std::string error;
  std::vector<records::Record> rows = recorder_->Query(records::ViewFilter(serial_->text().toStdString()), &error);
  if (!error.empty()) {
    status_->setText(QString::fromUtf8(records::kViewReadFailedText) + Q(error));
    return;
  }
  table_->setRowCount(int(rows.size()));
  // Newest first: the operator looks for what just happened.
  for (int i = 0; i < int(rows.size()); ++i) {
    const records::Record& r = rows[rows.size() - 1 - std::size_t(i)];
    const std::vector<std::string> cells = records::ViewCells(r);
    for (int c = 0; c < int(cells.size()); ++c) {
      auto* item = new QTableWidgetItem(Q(cells[std::size_t(c)]));
      if (c == 0) item->setToolTip(Q(records::JoinLog(r.log)));
      table_->setItem(i, c, item);
    }
  }
  table_->resizeColumnsToContents();
  status_->setText(Q(records::ViewShownText(rows.size())));
}

}  // namespace zv
