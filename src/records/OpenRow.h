// One operation's row in the production record, from its start to its end:
// the only way the front ends and the job write rows. It is move-only and
// owns its row: one dropped before End() (an exception, an early return)
// ends as interrupted, so no operation is ever missing from the record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/Record.h"
#include "session/Session.h"

namespace zv::records {

class OpenRow {
 public:
  OpenRow() = default;  // no record: every call does nothing
  // Nothing without a record.
  OpenRow(Record* record, Operation op, const std::string& port, UsbIds usb = {});
  // A row of no unit and no run (Record::Begin's `ofRun`).
  static OpenRow OutsideRun(Record* record, Operation op, const std::string& port, UsbIds usb = {});
  ~OpenRow();
  OpenRow(OpenRow&& other) noexcept;
  OpenRow& operator=(OpenRow&& other) noexcept;
  OpenRow(const OpenRow&) = delete;
  OpenRow& operator=(const OpenRow&) = delete;

  bool Open() const { return record_ && handle_; }

  // One activity-log line into this row alone (and the daily log).
  void Log(std::string_view line);
  // The file's name and size; the digest of `data` when the bytes were sent
  // (empty: a file refused before the instrument, named without a digest).
  // `size` is the size the file had when `data` was read from it.
  void File(const std::string& path, std::optional<std::int64_t> size, std::span<const std::uint8_t> data);
  void File(const std::string& path, std::span<const std::uint8_t> data);
  // A test's plan (its file and digest) and what it found.
  void Test(const std::string& path, std::optional<std::int64_t> size, const std::string& sha256, TestFacts test);
  // Data frames sent and acknowledged, from the transfer's result.
  void Frames(const TransferResult& r);
  // A serial row's number as sent: `held` when the unit holds it or may
  // (confirmed, or never answered), so the number is taken for any other.
  void Serial(const std::string& model, const std::string& serial, bool held);

  // The row goes to the record with its outcome. False, with *error, when
  // the record could not keep it (the operation's own result stands).
  bool End(Outcome outcome, std::string* error = nullptr);
  bool End(zv::Outcome outcome, std::string* error = nullptr);
  // The operation turned out to be none (nothing was tried): no row.
  void Discard();

 private:
  OpenRow(Record* record, Record::Handle handle) : record_(record), handle_(handle) {}
  Record* record_ = nullptr;
  Record::Handle handle_ = 0;
};

}  // namespace zv::records
