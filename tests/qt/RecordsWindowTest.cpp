// "生产记录…": the context menu opens the last rows of the record, newest
// first, and the serial-number field filters them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include "app/ProductionDlg.h"
#include "platform/qt/QtImageLoader.h"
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
  const records::Outcome outcomes[] = {records::Outcome::Success, records::Outcome::NoReply, records::Outcome::Success};
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(journal->record()->Add(zvtest::FullRecord(records::Operation::Firmware, outcomes[n], n),
                                       &error));  // serials 0931-123450..2
  }

  QtShell shell;
  QtImageLoader images;
  CProductionDlg dlg{shell, images};
  dlg.SetJournal(journal.get());
  MainWindowOptions options;
  options.portRoots = PortRoots{"/nonexistent/zv-qt-test", "/nonexistent/zv-qt-test", "/dev", ""};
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
