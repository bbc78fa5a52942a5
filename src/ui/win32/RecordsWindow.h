// "生产记录…" on Windows: the production record in a list as the records
// view's model (app/RecordsView) reads, sorts and colours it, with the Qt
// window's filters, columns and words: the period, failures, model, serial
// number, port and station; a click on a column's header sorts by it;
// failed rows in the station's failure red; a double-click shows the
// unit's history; 导出CSV… writes the rows shown; 报表… opens the line
// report of the filtered period in the browser. A window of its own beside
// the main window, one at a time; it reads afresh each time it is brought up.
#pragma once

// (The ids come before <windows.h>, whose macros would take their names.)
// clang-format off
#include "res/Resource.h"
#include <windows.h>
#include "ui/win32/AppIcon.h"
// clang-format on

#include <functional>
#include <string>
#include <vector>

#include "app/RecordsView.h"

namespace zv::records {
class RecordStore;
}

namespace zv::win {

// What a test puts in place of the file chooser and the browser.
struct RecordsWindowHooks {
  // Where the CSV goes (empty: nothing is written); default: the system's chooser.
  std::function<std::string()> saveAs;
  // Opens a page in the browser; default: the shell's "open".
  std::function<bool(const std::string& path)> openInBrowser;
  std::string reportFolder;  // empty: the system's temporary folder
  std::size_t limit = 1000;  // the most rows read at a time
  // Before each read, on the view's thread (see RecordsView::Options).
  std::function<void(const std::atomic<bool>& cancel)> beforeRead;
};

class RecordsWindow {
 public:
  using Hooks = RecordsWindowHooks;

  // `store` may be null (no record could be opened): the window says so.
  // `waiting`: true while the main window waits on the instrument, when
  // keys for this window are left to that wait (which drops them).
  RecordsWindow(records::RecordStore* store, std::function<bool()> waiting, Hooks hooks = {});
  ~RecordsWindow();
  RecordsWindow(const RecordsWindow&) = delete;
  RecordsWindow& operator=(const RecordsWindow&) = delete;

  // Made over `owner` the first time (and after it was closed), else
  // brought forward; either way the rows are read again.
  void Show(HWND owner);
  // `askLine`: the line's server too, when it failed before (刷新). The
  // read runs off the window's thread: the line under the list says so
  // until the rows arrive, and a newer read supersedes it.
  void Reload(bool askLine = false);
  // A read, a history or a report is under way.
  bool Busy() const { return view_.Reading() || view_.HistoryReading() || view_.Reporting(); }

  HWND Hwnd() const { return hwnd_; }  // null while closed
  HWND List() const { return list_; }
  HWND FromFilter() const { return from_; }
  HWND ToFilter() const { return to_; }
  HWND FailedFilter() const { return failed_; }
  HWND ModelFilter() const { return model_; }
  HWND SerialFilter() const { return serial_; }
  HWND PortFilter() const { return port_; }
  HWND StationFilter() const { return station_; }
  HWND RefreshButton() const { return refresh_; }
  HWND ExportButton() const { return export_; }
  HWND ReportButton() const { return report_; }
  HWND Status() const { return status_; }
  // The unit's history last opened: its window and tree (null once closed).
  HWND History() const { return history_; }
  HWND HistoryTree() const { return historyTree_; }

 private:
  AppIcon icon_;  // the tool's, in the title bar and the task bar
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static INT_PTR CALLBACK HistoryProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK KeyHook(int code, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT msg, WPARAM wparam, LPARAM lparam);
  INT_PTR Notify(const NMHDR& hdr, LPARAM lparam);
  void Build();
  void Place();
  void Draw();
  void ShowLine(const std::string& line);
  void OpenHistory(int row);
  void ShowHistory(const UnitHistory& h);
  // Takes in what the view's thread has finished (its wake-up message).
  void Delivered();
  void Export();
  void Report();
  RECT Units(int x, int y, int w, int h) const;

  RecordsView view_;
  Hooks hooks_;
  std::function<bool()> waiting_;
  HWND hwnd_ = nullptr;
  std::vector<HWND> labels_;
  HWND from_ = nullptr, to_ = nullptr, failed_ = nullptr, model_ = nullptr, serial_ = nullptr, port_ = nullptr,
       station_ = nullptr;
  HWND refresh_ = nullptr, export_ = nullptr, report_ = nullptr, list_ = nullptr, status_ = nullptr;
  HWND history_ = nullptr, historyTree_ = nullptr;
  HHOOK keys_ = nullptr;
  bool loading_ = false;  // the filters are being built: their changes read nothing yet
};

}  // namespace zv::win
