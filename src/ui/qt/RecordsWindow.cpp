/*
 * Shows rows of the production record in a read-only table, newest on top, with a field that
 * narrows them by serial number. The constructor builds the widgets and then loads the table once;
 * after that each edit of the field and each click on the refresh button runs the same query
 * again. Nothing is cached between loads: the table is emptied and filled from the recorder's
 * answer, and the label at the bottom tells the row count or why there are no rows.
 */
#include "ui/qt/RecordsWindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>

#include "records/Recorder.h"

namespace zv {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The operator's words for the stored names, one table each.
constexpr std::array<const char*, 6> kOperationText = {"连接",   "程序下载", "开机画面下载",
                                                       "序列号", "模式切换", "控制台"};
// Indexed by the number of Record::outcome, so the order must follow that enumeration.
constexpr std::array<const char*, 6> kOutcomeText = {"成功", "被拒绝", "无应答", "串口断开", "已取消", "文件错误"};

// Reload fills its cells in this order, and the table takes its column count from here; a new
// column needs a change in both places.
constexpr std::array<const char*, 9> kColumns = {"结束时间", "工位",   "串口", "操作",          "结果",
                                                 "型号",     "序列号", "文件", "帧 (发送/确认)"};

// The outcome in the log's own words: its last line says what happened
// ("串口被其他程序占用" rather than a class of failure); a row without
// lines has the class only.
QString OutcomeText(const records::Record& r) {
  // Empty lines at the end are passed over: a log of "a", "b", "" gives "b".
  for (auto line = r.log.rbegin(); line != r.log.rend(); ++line)
    if (!line->empty()) return Q(*line);
  return QString::fromUtf8(kOutcomeText[std::size_t(r.outcome)]);
}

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
  // Buttons in a QDialog are auto-default, so Enter in the serial field would otherwise press this
  // one.
  refresh->setAutoDefault(false);
  bar->addWidget(refresh);
  layout->addLayout(bar);

  table_ = new QTableWidget(0, int(kColumns.size()), this);
  QStringList headers;
  for (const char* c : kColumns) headers << QString::fromUtf8(c);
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
  // Emptied before the early returns below, so that an error message never stands beside rows of
  // an earlier query.
  table_->setRowCount(0);
  if (!recorder_) {
    status_->setText(QStringLiteral("生产记录无法打开"));
    return;
  }
  records::Filter filter;
  filter.serial = serial_->text().trimmed().toStdString();
  filter.serialContains = true;
  filter.limit = kRows;
  std::string error;
  std::vector<records::Record> rows = recorder_->Query(filter, &error);
  // Failure is told by the text alone; an empty result without it is a valid answer.
  if (!error.empty()) {
    status_->setText(QStringLiteral("生产记录读取失败: ") + Q(error));
    return;
  }
  table_->setRowCount(int(rows.size()));
  // Newest first: the operator looks for what just happened.
  for (int i = 0; i < int(rows.size()); ++i) {
    // Query's rows are taken as oldest first and read from the back: of 3 rows, table row 0 shows
    // rows[2] and row 2 shows rows[0].
    const records::Record& r = rows[rows.size() - 1 - std::size_t(i)];
    QStringList cells = {
        QDateTime::fromMSecsSinceEpoch(r.endedMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        Q(r.station),
        Q(r.port),
        QString::fromUtf8(kOperationText[std::size_t(r.operation)]),
        OutcomeText(r),
        Q(r.model),
        Q(r.serial),
        Q(r.fileName),
        r.fileName.empty() && r.framesSent == 0 ? QString()
                                                : QStringLiteral("%1/%2").arg(r.framesSent).arg(r.framesAcked)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The result column has one line of the log at most; the whole log is in the tooltip of the
      // time column.
      if (c == 0) item->setToolTip(Q(records::JoinLog(r.log)));
      table_->setItem(i, c, item);
    }
  }
  table_->resizeColumnsToContents();
  status_->setText(QStringLiteral("显示最近 %1 条").arg(rows.size()));
}

}  // namespace zv
