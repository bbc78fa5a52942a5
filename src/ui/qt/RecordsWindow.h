// "生产记录…": the production record in a table, as the records view's
// model (app/RecordsView) reads, sorts and colours it: filters for the
// period, failures, model, serial number, port and station; a unit's
// history on a double-click; the rows shown to CSV; and "报表…", the line
// report of the filtered period in the system's browser.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "app/RecordsView.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSocketNotifier;
class QTableWidget;
class QTreeWidget;

namespace zv {
namespace records {
class RecordStore;
}

// What a test puts in place of the file chooser and the browser.
struct RecordsWindowHooks {
  // Where the CSV goes (empty: nothing is written); default: the file chooser.
  std::function<QString()> saveAs;
  // Opens a page in the system's browser; default: QDesktopServices.
  std::function<bool(const std::string& path)> openInBrowser;
  std::string reportFolder;  // empty: the system's temporary folder
  std::size_t limit = 1000;  // the most rows read at a time
  // Before each read, on the view's thread (see RecordsView::Options).
  std::function<void(const std::atomic<bool>& cancel)> beforeRead;
};

class RecordsWindow final : public QDialog {
 public:
  using Hooks = RecordsWindowHooks;

  // `store` may be null (no record could be opened): the window says so.
  explicit RecordsWindow(records::RecordStore* store, QWidget* parent = nullptr, Hooks hooks = {});
  ~RecordsWindow() override;

  // Reads the record again with the filters as typed; `askLine`: the
  // line's server too when it failed before (刷新). The read runs off the
  // window's thread: the line under the table says so until the rows
  // arrive, and a newer read supersedes it.
  void Reload(bool askLine = false);
  // The unit's history of the row shown at `row`, in a window of its own
  // once it has been read.
  void OpenHistory(int row);
  // A read, a history or a report is under way.
  bool Busy() const { return view_.Reading() || view_.HistoryReading() || view_.Reporting(); }
  // Takes in what the view's thread has finished (its wake-up calls this).
  void Delivered();

  QLineEdit* FromFilter() const { return from_; }
  QLineEdit* ToFilter() const { return to_; }
  QCheckBox* FailedFilter() const { return failed_; }
  QLineEdit* ModelFilter() const { return model_; }
  QLineEdit* SerialFilter() const { return serial_; }
  QLineEdit* PortFilter() const { return port_; }
  QLineEdit* StationFilter() const { return station_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* ReportButton() const { return report_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Status() const { return status_; }
  // The last history opened (null when none is open).
  QTreeWidget* HistoryShown() const;

 private:
  void Draw();
  void ShowHistory(const UnitHistory& h);
  void Export();
  void Report();

  RecordsView view_;
  Hooks hooks_;
  QLineEdit *from_, *to_, *model_, *serial_, *port_, *station_;
  QCheckBox* failed_;
  QPushButton *refresh_, *export_, *report_;
  QTableWidget* table_;
  QLabel* status_;
  QDialog* history_ = nullptr;
  QTreeWidget* historyTree_ = nullptr;
  QSocketNotifier* done_ = nullptr;  // the view's results wait
};

}  // namespace zv
