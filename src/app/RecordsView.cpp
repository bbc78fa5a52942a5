#include "app/RecordsView.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/Gbk.h"
#include "platform/LocalZone.h"
#include "platform/Utf8Path.h"
#include "records/Export.h"
#include "records/LogFile.h"
#include "records/RecordStore.h"
#include "records/ViewText.h"
#include "report/Figures.h"
#include "texts/RecordsViewText.h"

namespace zv {
namespace {

namespace words = text::records_view;

// The columns of records::kViewColumns that sort by something other than
// their text.
constexpr std::size_t kEndedColumn = 0, kFramesColumn = 8;

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string LocalText(std::int64_t ms, const char* format) {
  const std::tm tm = records::LocalTime(ms);
  char buf[32] = "";
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// A typed day, checked as the report checks its --since and --until.
bool ReadDay(const std::string& typed, std::optional<report::Day>* day, std::string* error) {
  const std::string text = Trimmed(typed);
  if (text.empty()) return true;
  *day = report::ParseDay(text);
  if (!*day) *error = words::kNotADay + text;
  return bool(*day);
}

// The local midnight that begins `d`, in UTC ms.
std::int64_t MidnightMs(const report::Day& d) { return records::ParseLocalDate(report::DayText(d)).value_or(0); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

}  // namespace

std::vector<std::string> StationZones(std::int64_t atMs) {
  std::vector<std::string> zones;
  if (std::string name = LocalZoneName(); !name.empty()) zones.push_back(std::move(name));
  // The local clock's lead on UTC at that moment, in whole minutes.
  const std::int64_t utc = atMs / 1000 - ((atMs % 1000) < 0 ? 1 : 0);
  const std::tm tm = records::LocalTime(atMs);
  const std::int64_t local = DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) * 86400 +
                             tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  const std::int64_t lead = (local - utc) / 60;
  const std::int64_t a = lead < 0 ? -lead : lead;
  if (lead == 0) {
    zones.push_back("UTC");
    return zones;
  }
  char rule[32];
  // POSIX counts west of Greenwich as positive: the sign turns round.
  std::snprintf(rule, sizeof rule, "<%c%02d%02d>%c%02d:%02d", lead < 0 ? '-' : '+', int(a / 60), int(a % 60),
                lead < 0 ? '+' : '-', int(a / 60), int(a % 60));
  zones.push_back(rule);
  return zones;
}

// The view's thread: its jobs one after another, in the order given. A job
// that finds a newer read asked for, or the view going, does nothing.
class RecordsView::Reader {
 public:
  Reader() : thread_([this] { Loop(); }) {}
  ~Reader() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Run(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  std::atomic<std::uint64_t> latestRead{0};

 private:
  void Loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

struct RecordsView::Fetched {
  std::vector<records::RowData> rows;
  bool fromLine = false;
  std::string error;
  std::int64_t pending = 0;
};

namespace {

// The unit's runs and rows (its serial number's, or its run's), read on the view's thread.
UnitHistory ReadHistory(records::RecordStore* store, const records::RowData& picked, bool lineRows,
                        const std::atomic<bool>* cancel) {
  UnitHistory h;
  records::Filter f;
  // The unit is its number where the record knows it, else its run.
  if (!picked.serial.empty()) {
    f.serial = picked.serial;
    h.unit = picked.serial;
  } else {
    f.run = picked.run;
    h.unit = picked.run;
  }
  bool fromLine = false;
  std::string lineError;
  std::vector<records::RowData> rows = store->Read(f, lineRows, &fromLine, &lineError, &h.error, cancel);
  std::set<std::string> ids;
  for (const records::RowData& r : rows)
    if (!r.run.empty()) ids.insert(r.run);
  std::vector<records::Run> runs;
  if (h.error.empty()) runs = store->ReadRuns({ids.begin(), ids.end()}, fromLine, &h.error, cancel);
  if (!h.error.empty()) return h;
  // Run by run, the oldest run first; within a run in the order the rows ended.
  std::map<std::string, const records::Run*> byId;
  for (const records::Run& run : runs) byId[run.id] = &run;
  auto key = [&](const records::RowData& r) {
    auto it = byId.find(r.run);
    return std::make_tuple(it != byId.end() ? it->second->startedMs : r.startedMs, r.run);
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const records::RowData& a, const records::RowData& b) { return key(a) < key(b); });
  std::string current = "\n";  // no run's id
  for (const records::RowData& r : rows) {
    if (h.runs.empty() || r.run != current) {
      current = r.run;
      UnitHistory::RunPart part;
      auto it = byId.find(r.run);
      if (!r.run.empty() && it != byId.end()) {
        const records::Run& run = *it->second;
        part.heading =
            words::RunHeading(LocalText(run.startedMs, "%Y-%m-%d %H:%M:%S"), run.station, run.port, run.operatorName,
                              run.model, run.serial, run.endedMs ? records::OutcomeText(run.outcome) : words::kRunning);
        if (run.endedMs && run.outcome != records::Outcome::Success) part.tone = station::Tone::Failed;
      } else {
        part.heading = words::kNoRun;
      }
      h.runs.push_back(std::move(part));
    }
    UnitHistory::RunPart& part = h.runs.back();
    part.steps.push_back(records::ViewCells(r));
    const bool failed = r.outcome != records::Outcome::Success;
    part.stepTones.push_back(failed ? station::Tone::Failed : station::Tone::Plain);
    // Rows of no run (older tools) fail their part themselves.
    if (failed && part.heading == words::kNoRun) part.tone = station::Tone::Failed;
  }
  return h;
}

}  // namespace

RecordsView::RecordsView(records::RecordStore* store, Options options)
    : store_(store),
      options_(std::move(options)),
      done_(std::make_shared<UiQueue>()),
      cancel_(std::make_shared<std::atomic<bool>>(false)),
      reader_(std::make_unique<Reader>()) {
  if (!options_.nowMs) options_.nowMs = [] { return records::NowUtcMs(); };
}

RecordsView::~RecordsView() {
  Drop();
  done_->Close();
  reader_.reset();
}

void RecordsView::Drop() {
  // The cancel before the cut: the store looks at one or the other.
  // Only a read under way asks the store (which is there while one is).
  cancel_->store(true);
  if (store_ && (Reading() || HistoryReading())) store_->CutViewReadsShort();
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  shownSeq_ = ++readSeq_;
  reader_->latestRead = readSeq_;
  historyShownSeq_ = ++historySeq_;
  reportShownSeq_ = ++reportSeq_;
  done_->Clear();
}

unsigned RecordsView::Deliver() {
  for (UiQueue::Task& task : done_->TakeAll()) task();
  return std::exchange(changed_, 0u);
}

bool RecordsView::Settle(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Deliver();
    if (!Reading() && !HistoryReading() && !Reporting()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    done_->Wait(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
  }
}

bool RecordsView::Load(const RecordsCriteria& criteria, bool askLine) {
  if (!Request(criteria, askLine)) return false;
  Settle();
  return !loadFailed_;
}

bool RecordsView::Request(const RecordsCriteria& typed, bool askLine) {
  const std::uint64_t seq = ++readSeq_;
  reader_->latestRead = seq;
  auto refuse = [&](std::string line) {
    // Nothing under way is shown any more: the filters say nothing can be.
    items_.clear();
    order_.clear();
    shownSeq_ = seq;
    loadFailed_ = true;
    status_ = std::move(line);
    changed_ |= kRows;
    return false;
  };
  if (!store_) return refuse(words::kCannotOpen);
  RecordsCriteria c = typed;
  for (std::string* s : {&c.from, &c.to, &c.model, &c.serial, &c.port, &c.station}) *s = Trimmed(*s);
  records::Filter f;
  std::optional<report::Day> from, to;
  std::string error;
  if (!ReadDay(c.from, &from, &error) || !ReadDay(c.to, &to, &error)) return refuse(error);
  if (from && to && *to < *from) return refuse(words::kToBeforeFrom);
  // Whole local days, both included: from the first's midnight to the
  // midnight after the last, as the line report counts a period.
  if (from) f.fromMs = MidnightMs(*from);
  if (to) f.toMs = MidnightMs(report::NextDay(*to));
  f.failedOnly = c.failedOnly;
  f.model = c.model;
  f.serial = c.serial;
  f.serialContains = true;
  f.port = c.port;
  f.station = c.station;
  // One more than is shown tells whether there are more.
  f.limit = options_.limit + 1;

  if (askLine) lineDown_ = false;
  const bool ask = !lineDown_;
  status_ = words::kReading;
  changed_ |= kRows;
  records::RecordStore* store = store_;
  Reader* reader = reader_.get();
  reader_->Run([this, store, reader, f, ask, seq, c, cancel = cancel_, done = done_, hook = options_.beforeRead] {
    if (*cancel || reader->latestRead != seq) return;  // superseded, or the view is going
    if (hook) hook(*cancel);
    auto got = std::make_shared<Fetched>();
    std::string lineError;
    got->rows = store->Read(f, ask, &got->fromLine, &lineError, &got->error, cancel.get());
    if (got->fromLine) got->pending = store->PendingCount();
    done->Post([this, seq, c, got] { Show(seq, c, *got); });
  });
  return true;
}

void RecordsView::Show(std::uint64_t seq, const RecordsCriteria& c, Fetched& got) {
  if (seq != readSeq_) return;  // a newer request's rows are on their way
  shownSeq_ = seq;
  changed_ |= kRows;
  items_.clear();
  order_.clear();
  fromLine_ = got.fromLine;
  lineDown_ = store_->HasServer() && !fromLine_;
  loadFailed_ = !got.error.empty();
  if (loadFailed_) {
    status_ = words::kReadFailed + got.error;
    return;
  }
  std::vector<records::RowData>& rows = got.rows;
  const bool more = rows.size() > options_.limit;
  // The rows come oldest first: the oldest one past the limit goes.
  if (more) rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(rows.size() - options_.limit));
  items_.reserve(rows.size());
  for (records::RowData& r : rows) {
    std::vector<std::string> cells = records::ViewCells(r);
    items_.push_back({std::move(r), std::move(cells)});
  }
  shown_ = c;
  Order();
  status_ = words::ShownLine(items_.size(), more);
  if (fromLine_) {
    status_ += words::kFromLine;
    if (got.pending > 0) status_ += "  " + words::PendingLine(got.pending);
  } else if (store_->HasServer()) {
    status_ = std::string(words::kLineUnreadable) + "  " + status_;
  }
}

station::Tone RecordsView::ToneOf(std::size_t row) const {
  return RecordAt(row).outcome == records::Outcome::Success ? station::Tone::Plain : station::Tone::Failed;
}

std::string RecordsView::TipOf(std::size_t row) const { return records::JoinLog(RecordAt(row).log); }

void RecordsView::SortBy(std::size_t column) {
  if (column >= records::kViewColumns.size()) return;
  if (column == sortColumn_) {
    descending_ = !descending_;
  } else {
    sortColumn_ = column;
    // A time reads newest first; text and numbers from the smallest.
    descending_ = column == kEndedColumn;
  }
  Order();
}

void RecordsView::Order() {
  order_.resize(items_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
  const std::size_t col = sortColumn_;
  auto less = [&](std::size_t a, std::size_t b) {
    const Item& x = items_[a];
    const Item& y = items_[b];
    if (col == kEndedColumn) return x.record.endedMs < y.record.endedMs;
    if (col == kFramesColumn)
      return std::tie(x.record.framesSent, x.record.framesAcked) < std::tie(y.record.framesSent, y.record.framesAcked);
    return x.cells[col] < y.cells[col];
  };
  // Ties keep the record's order (oldest first), or its reverse when descending.
  if (descending_) {
    std::reverse(order_.begin(), order_.end());
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return less(b, a); });
  } else {
    std::stable_sort(order_.begin(), order_.end(), less);
  }
}

void RecordsView::RequestHistory(std::size_t row) {
  const std::uint64_t seq = ++historySeq_;
  auto put = [this, seq](UnitHistory h) {
    if (seq != historySeq_) return;
    historyShownSeq_ = seq;
    history_ = std::move(h);
    changed_ |= kHistory;
  };
  if (!store_ || row >= Rows()) {
    done_->Post([put] { put({}); });
    return;
  }
  const records::RowData& picked = RecordAt(row);
  if (picked.serial.empty() && picked.run.empty()) {
    // A row of no unit and no run: its history is itself.
    UnitHistory h;
    h.unit = picked.id;
    UnitHistory::RunPart part;
    part.heading = words::kNoRun;
    part.steps.push_back(Cells(row));
    part.stepTones.push_back(ToneOf(row));
    part.tone = ToneOf(row);
    h.runs.push_back(std::move(part));
    done_->Post([put, h] { put(h); });
    return;
  }
  reader_->Run([store = store_, picked, lineRows = fromLine_, cancel = cancel_, done = done_, put] {
    if (*cancel) return;
    auto h = std::make_shared<UnitHistory>(ReadHistory(store, picked, lineRows, cancel.get()));
    done->Post([put, h] { put(std::move(*h)); });
  });
}

UnitHistory RecordsView::HistoryOf(std::size_t row) {
  RequestHistory(row);
  Settle();
  return history_;
}

void RecordsView::WriteCsv(std::ostream& out) const {
  std::vector<records::RowData> rows;
  rows.reserve(order_.size());
  for (std::size_t i : order_) rows.push_back(items_[i].record);
  // As `zvtool records --csv`: UTF-8 with its mark, every text one that
  // GBK can hold, so the sheet survives being saved in the system's code page.
  records::WriteCsv(out, rows, {[](std::string_view s) { return GbkToUtf8(Utf8ToGbk(s)); }});
}

bool RecordsView::ExportCsv(const std::string& path, std::string* line) const {
  std::ofstream file(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (file) WriteCsv(file);
  if (file) file.close();
  if (!file) {
    // Never a quiet short file: the sheet would miss rows.
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(path), ec);
    *line = std::string(words::kExportFailed) + path;
    return false;
  }
  *line = words::ExportedLine(order_.size(), path);
  return true;
}

bool RecordsView::OpenReport(std::string* line, std::string* path) {
  RequestReport();
  Settle();
  *line = reportLine_;
  if (path && !reportPath_.empty()) *path = reportPath_;
  return reportOk_;
}

bool RecordsView::OpenTodaysReport(const std::string& station, std::string* line, std::string* path) {
  RequestTodaysReport(station);
  Settle();
  *line = reportLine_;
  if (path && !reportPath_.empty()) *path = reportPath_;
  return reportOk_;
}

void RecordsView::RequestReport() { StartReport(shown_.from, shown_.to, shown_.station); }

void RecordsView::RequestTodaysReport(const std::string& station) {
  const std::string today = LocalText(options_.nowMs(), "%Y-%m-%d");
  StartReport(today, today, station);
}

void RecordsView::StartReport(const std::string& since, const std::string& until, const std::string& station) {
  const std::uint64_t seq = ++reportSeq_;
  // On the window's thread: the browser is the window's to start.
  auto put = [this, seq](bool written, std::string file, std::string error) {
    if (seq != reportSeq_) return;  // a newer report is on its way
    reportShownSeq_ = seq;
    changed_ |= kReport;
    reportOk_ = false;
    reportPath_.clear();
    if (!written) {
      reportLine_ = error;
      return;
    }
    reportPath_ = file;
    if (!options_.openInBrowser || !options_.openInBrowser(file)) {
      reportLine_ = words::kBrowserFailed + file;
      return;
    }
    reportOk_ = true;
    reportLine_ = words::ReportWrittenLine(file);
  };
  if (!store_) {
    done_->Post([put] { put(false, {}, words::kCannotOpen); });
    return;
  }
  std::error_code ec;
  std::filesystem::path folder =
      options_.reportFolder.empty() ? std::filesystem::temp_directory_path(ec) : PathFromUtf8(options_.reportFolder);
  std::filesystem::create_directories(folder, ec);
  // One page per period: asking again for the same days replaces it.
  const std::string name = "zvtool-report-" + (since.empty() ? std::string("start") : since) + "-" +
                           (until.empty() ? std::string("end") : until) + ".html";
  const std::string file = Utf8FromPath(folder / PathFromUtf8(name));
  // The station's zone at the period's start (today for an open one): the
  // line's server counts the same local days as the rows shown.
  const std::int64_t at = since.empty() ? options_.nowMs() : records::ParseLocalDate(since).value_or(options_.nowMs());
  // The report counts what the view showed: the line's rows when it read them.
  const std::string server = fromLine_ ? store_->ServerSetting() : std::string();
  // A thread of its own, holding only its own copies: a window that closes
  // meanwhile leaves it to end on its own, its page unseen.
  std::thread([database = store_->DatabasePath(), server, since, until, station, zones = StationZones(at),
               madeAt = LocalText(options_.nowMs(), "%Y-%m-%d %H:%M"), file, done = done_, put] {
    std::string error;
    const bool written = WriteReportPage(database, server, since, until, station, zones, madeAt, file, &error);
    done->Post([put, written, file, error] { put(written, file, words::kReportFailed + error); });
  }).detach();
}

}  // namespace zv
