// The records view's model, under both windows: the filters as typed, the
// record read with them (bounded, the line's server when the tool keeps
// one), the rows' cells in their order, which row fails, a unit's history,
// the rows shown as CSV, and the line report of the filtered period. A
// window only draws what it says and hands it what the operator did.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/UiQueue.h"
#include "records/RowData.h"
#include "station/SlotRow.h"

namespace zv::records {
class RecordStore;
}

namespace zv {

// The filters as the operator typed them; empty ones let every row through.
struct RecordsCriteria {
  std::string from{}, to{};  // "YYYY-MM-DD": whole local days, both included
  bool failedOnly = false;
  std::string model{};    // exact, as the model table names it
  std::string serial{};   // any part of the number
  std::string port{};     // exact
  std::string station{};  // exact
};

// A unit's runs, oldest first, each with its rows (their cells as the view's).
struct UnitHistory {
  struct RunPart {
    std::string heading;
    station::Tone tone = station::Tone::Plain;  // a run that did not pass: Failed
    std::vector<std::vector<std::string>> steps;
    std::vector<station::Tone> stepTones;
  };
  std::string unit;  // the serial number, or the run's id for a unit that never got one
  std::vector<RunPart> runs;
  std::string error;  // the record could not be read
};

class RecordsView {
 public:
  struct Options {
    // The most rows read at a time; the line under the table says when
    // the record holds more.
    std::size_t limit = 1000;
    // Where "报表…" writes its page; empty: the system's temporary folder.
    std::string reportFolder;
    // Opens a written report in the system's browser; false when it could not.
    std::function<bool(const std::string& path)> openInBrowser;
    // The clock, UTC ms: the page's "made at" and the station's today.
    std::function<std::int64_t()> nowMs;
    // Called on the reading thread before each read of the record (a test
    // holds a read up here to see the window go on meanwhile); `cancel` is
    // raised when the view goes.
    std::function<void(const std::atomic<bool>& cancel)> beforeRead;
  };

  // `store` may be null (no record could be opened): the view says so.
  RecordsView(records::RecordStore* store, Options options);
  // A read under way is cut short and what it and a report would show is
  // dropped; a report being written is left to end on its own.
  ~RecordsView();
  RecordsView(const RecordsView&) = delete;
  RecordsView& operator=(const RecordsView&) = delete;

  // The reads, the history and the report run on a thread of the view's,
  // never on the window's: a server out of reach or held up, a big record
  // or a slow report leave the window answering. Their results wait in
  // Done() until the window's thread takes them in with Deliver().
  //
  // Reads the record with `criteria`; false at once when a date is not a
  // day (Status() says so). Until the rows arrive Reading() is true, the
  // rows shown stay and Status() says they are being read; a newer
  // request supersedes the result of an older one. `askLine`: try the
  // line's server again after it failed; until then the view reads this
  // station's record, so typing into a filter never waits on the network.
  bool Request(const RecordsCriteria& criteria, bool askLine = false);
  bool Reading() const { return readSeq_ != shownSeq_; }
  // The unit's history of the row shown at `row`: History() once it arrives.
  void RequestHistory(std::size_t row);
  const UnitHistory& History() const { return history_; }
  bool HistoryReading() const { return historySeq_ != historyShownSeq_; }
  // The line report of the filtered period (or of the station's `station`
  // today), written into the report folder and opened in the browser once
  // written: ReportLine() says how it went, ReportPath() where it is.
  void RequestReport();
  void RequestTodaysReport(const std::string& station);
  bool Reporting() const { return reportSeq_ != reportShownSeq_; }
  const std::string& ReportLine() const { return reportLine_; }
  const std::string& ReportPath() const { return reportPath_; }
  bool ReportWritten() const { return reportOk_; }
  // What is under way is dropped: a read is cut short, and nothing that
  // comes back from it, a history or a report reaches the window (a
  // window that closes while the view stays).
  void Drop();

  // Where the results wait: a window watches its wake-up (Fd(), or
  // NotifyWindow on Windows) and calls Deliver.
  UiQueue& Done() { return *done_; }
  enum Change : unsigned { kRows = 1, kHistory = 2, kReport = 4 };
  // The window's thread: takes in what arrived; the Change bits of what it changed.
  unsigned Deliver();
  // Delivers until nothing is under way or `timeout` passes (false).
  bool Settle(std::chrono::milliseconds timeout = std::chrono::minutes(1));

  // The same, waited for (the command line and tests): false when a date
  // is not a day or the record could not be read.
  bool Load(const RecordsCriteria& criteria, bool askLine = false);

  std::size_t Rows() const { return order_.size(); }
  // The cells of the row shown at `row`, one per records::kViewColumns.
  const std::vector<std::string>& Cells(std::size_t row) const { return items_[order_[row]].cells; }
  const records::RowData& RecordAt(std::size_t row) const { return items_[order_[row]].record; }
  // The row's colour role: Failed for every outcome but success.
  station::Tone ToneOf(std::size_t row) const;
  // Every log line of the row, for its tip.
  std::string TipOf(std::size_t row) const;
  // The line under the table.
  const std::string& Status() const { return status_; }

  // A click on a column's header: sorts by it, the other way round on the
  // second click. The end time sorts as a time and the frames as a number;
  // the rest as text. Newest first until then.
  void SortBy(std::size_t column);
  std::size_t SortColumn() const { return sortColumn_; }
  bool Descending() const { return descending_; }

  // The runs and rows of the unit of the row shown at `row`, waited for.
  UnitHistory HistoryOf(std::size_t row);

  // The rows shown, in their order, as `zvtool records --csv` writes them.
  void WriteCsv(std::ostream& out) const;
  // The same into a file; the line to show either way.
  bool ExportCsv(const std::string& path, std::string* line) const;

  // The line report of the filtered period and station, from where the
  // rows were read, written into the report folder and opened in the
  // browser, waited for. *path: the page written. The line to show either way.
  bool OpenReport(std::string* line, std::string* path = nullptr);
  // The report of the station's `station` today (empty: every station).
  bool OpenTodaysReport(const std::string& station, std::string* line, std::string* path = nullptr);

 private:
  struct Item {
    records::RowData record;
    std::vector<std::string> cells;
  };
  struct Fetched;
  class Reader;
  void Order();
  void Show(std::uint64_t seq, const RecordsCriteria& c, Fetched& got);
  void StartReport(const std::string& since, const std::string& until, const std::string& station);

  records::RecordStore* store_;
  Options options_;
  std::vector<Item> items_;
  std::vector<std::size_t> order_;
  std::size_t sortColumn_ = 0;
  bool descending_ = true;
  bool fromLine_ = false;  // the rows shown are the line's server's
  bool lineDown_ = false;  // the last try to read the line failed
  RecordsCriteria shown_;  // the criteria of the rows shown
  std::string status_;
  bool loadFailed_ = false;  // the last read could not read the record
  // Each request's number, and that of the last one taken in: a result of
  // an older one is dropped.
  std::uint64_t readSeq_ = 0, shownSeq_ = 0;
  std::uint64_t historySeq_ = 0, historyShownSeq_ = 0;
  std::uint64_t reportSeq_ = 0, reportShownSeq_ = 0;
  UnitHistory history_;
  std::string reportLine_, reportPath_;
  bool reportOk_ = false;
  unsigned changed_ = 0;
  std::shared_ptr<UiQueue> done_;
  // Raised to cut what is under way short; a fresh one for what follows.
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::unique_ptr<Reader> reader_;  // last: it goes first, while the rest is there
};

// The report page of the record at `databasePath` (the line's server at
// `serverSetting` first, when not empty), for the days `since` to `until`
// ("YYYY-MM-DD", either empty: open) and `station`, written to `path`.
// The server counts its days in the first of `zones` it knows (none: its
// own zone). False with *error.
bool WriteReportPage(const std::string& databasePath, const std::string& serverSetting, const std::string& since,
                     const std::string& until, const std::string& station, const std::vector<std::string>& zones,
                     const std::string& madeAt, const std::string& path, std::string* error);

// The zones a line's server is told for a report of the station's local
// days from `atMs` on: the local zone's name where the system gives one,
// then its offset at `atMs` as a POSIX rule ("<+0800>-08:00"), which every
// server takes.
std::vector<std::string> StationZones(std::int64_t atMs);

}  // namespace zv
