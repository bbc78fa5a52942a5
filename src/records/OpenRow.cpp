/*
 * Forwards what happens during one operation to a Record, under the handle that Record::Begin()
 * gave. The pointer and the handle together are the ownership: while both are set the row is open,
 * and ending, discarding or moving it away clears them. Calls on a row that is not open change
 * nothing, so callers need no check of their own.
 */
#include "records/OpenRow.h"

#include <utility>

#include "records/RowFacts.h"

namespace zv::records {

OpenRow::OpenRow(Record* record, Operation op, const std::string& port, UsbIds usb)
    : record_(record), handle_(record ? record->Begin(op, port, std::move(usb)) : 0) {}

OpenRow OpenRow::OutsideRun(Record* record, Operation op, const std::string& port, UsbIds usb) {
  return OpenRow(record, record ? record->Begin(op, port, std::move(usb), false) : 0);
}

OpenRow::~OpenRow() {
  if (Open()) record_->End(handle_, Outcome::Interrupted);
}

// The source is emptied, so its destructor finds no open row and the handle is ended once, by the
// new owner.
OpenRow::OpenRow(OpenRow&& other) noexcept
    : record_(std::exchange(other.record_, nullptr)), handle_(std::exchange(other.handle_, 0)) {}

OpenRow& OpenRow::operator=(OpenRow&& other) noexcept {
  if (this != &other) {
    // The assignment below overwrites the only handle to the present row, so that row has to end
    // first.
    if (Open()) record_->End(handle_, Outcome::Interrupted);
    record_ = std::exchange(other.record_, nullptr);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

void OpenRow::Log(std::string_view line) {
  if (Open()) record_->LogInto(line, {handle_});
}

void OpenRow::File(const std::string& path, std::optional<std::int64_t> size, std::span<const std::uint8_t> data) {
  if (Open()) RecordFile(*record_, handle_, path, size, data);
}

void OpenRow::File(const std::string& path, std::span<const std::uint8_t> data) {
  if (Open()) RecordFile(*record_, handle_, path, data);
}

void OpenRow::Test(const std::string& path, std::optional<std::int64_t> size, const std::string& sha256,
                   TestFacts test) {
  if (!Open()) return;
  record_->SetFile(handle_, path, size, sha256);
  record_->SetTest(handle_, std::move(test));
}

void OpenRow::Serial(const std::string& model, const std::string& serial, bool held) {
  if (Open()) record_->SetSerial(handle_, model, serial, held);
}

void OpenRow::Frames(const TransferResult& r) {
  if (Open()) RecordFrames(*record_, handle_, r);
}

bool OpenRow::End(Outcome outcome, std::string* error) {
  if (!Open()) return true;
  // The handle is cleared before the record is called, so a later End() returns true and the
  // destructor adds no second ending, even when the record could not keep the row.
  const bool kept = record_->End(std::exchange(handle_, 0), outcome, error);
  record_ = nullptr;
  return kept;
}

bool OpenRow::End(zv::Outcome outcome, std::string* error) { return End(RecordOutcome(outcome), error); }

void OpenRow::Discard() {
  if (Open()) record_->Abandon(std::exchange(handle_, 0));
  record_ = nullptr;
}

}  // namespace zv::records
