// "生产记录…": the context menu opens the last rows of the record, newest
// first, and the serial-number field filters them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "support/RecordsFixture.h"
#include "ui/qt/QtMainWindow.h"

using namespace zv;

namespace {

TEST(RecordsWindow, ContextMenuShowsTheNewestRowsFilteredBySerial) {
  zvtest::ScratchDir dir;
  records::JournalConfig config{dir / "records.sqlite", "", "", "station-1"};
  std::string error;
  auto journal = records::Journal::Open(config, &error);
  ASSERT_EQ(error, "");
  // The result column says what the log said last; a row without lines,
  // the kind of outcome.
  const struct {
    records::Operation op;
    records::Outcome outcome;
    std::vector<std::string> log;
  } rows[] = {
      {records::Operation::Firmware, records::Outcome::Success, {"解析完成，开始下载…", "程序下载成功"}},
      {records::Operation::Firmware, records::Outcome::NoReply, {}},
      {records::Operation::Connect, records::Outcome::PortLost, {"串口打开失败", "串口被其他程序占用"}},
  };
  for (int n = 0; n < 3; ++n) {
    records::Record r = zvtest::FullRecord(rows[n].op, rows[n].outcome, n);  // serials 0931-123450..2
    r.log = rows[n].log;
    ASSERT_TRUE(journal->record()->Add(r, &error));
  }

  QtShell shell;
  BmpFileLoader images;
  CProductionDlg dlg{shell, images};
  dlg.SetJournal(journal.get());
  MainWindowOptions options;
  options.portRoots = PortRoots{.sysClassTty = "/nonexistent/zv-qt-test",
                                .usbSerialDir = "/nonexistent/zv-qt-test",
                                .registryDir = "/nonexistent/zv-qt-test",
                                .devDir = "/dev",
                                .byIdDir = ""};
  QtMainWindow window(dlg, shell, options);
  window.show();

  ASSERT_EQ(window.RecordsAction()->text(), QStringLiteral("生产记录…"));
  ASSERT_TRUE(window.ContextMenu()->actions().contains(window.RecordsAction()));
  window.RecordsAction()->trigger();
  RecordsWindow* shown = window.RecordsWindowShown();
  ASSERT_NE(shown, nullptr);
  QTableWidget* table = shown->Table();
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("0931-123452"));  // newest first
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("连接"));
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("串口被其他程序占用"));
  EXPECT_EQ(table->item(2, 4)->text(), QStringLiteral("程序下载成功"));
  EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("无应答"));
  EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("程序下载"));
  EXPECT_EQ(table->item(1, 8)->text(), QStringLiteral("2048/1000"));

  shown->SerialFilter()->setText(QStringLiteral("123451"));  // a part of it is enough
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("0931-123451"));
  shown->SerialFilter()->setText(QStringLiteral("9999"));
  EXPECT_EQ(table->rowCount(), 0);
}

}  // namespace
