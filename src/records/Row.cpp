#include "records/Row.h"

#include <utility>

#include "records/RecordFacts.h"

namespace zv::records {

Row::Row(Journal* journal, Operation op, const std::string& port, UsbIds usb)
    : journal_(journal), handle_(journal ? journal->Begin(op, port, std::move(usb)) : 0) {}

Row Row::OutsideRun(Journal* journal, Operation op, const std::string& port, UsbIds usb) {
  return Row(journal, journal ? journal->Begin(op, port, std::move(usb), false) : 0);
}

Row::~Row() {
  if (Open()) journal_->End(handle_, Outcome::Interrupted);
}

Row::Row(Row&& other) noexcept
    : journal_(std::exchange(other.journal_, nullptr)), handle_(std::exchange(other.handle_, 0)) {}

Row& Row::operator=(Row&& other) noexcept {
  if (this != &other) {
    if (Open()) journal_->End(handle_, Outcome::Interrupted);
    journal_ = std::exchange(other.journal_, nullptr);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

void Row::Log(std::string_view line) {
  if (Open()) journal_->LogInto(line, {handle_});
}

void Row::File(const std::string& path, std::optional<std::int64_t> size, std::span<const std::uint8_t> data) {
  if (Open()) RecordFile(*journal_, handle_, path, size, data);
}

void Row::File(const std::string& path, std::span<const std::uint8_t> data) {
  if (Open()) RecordFile(*journal_, handle_, path, data);
}

void Row::Test(const std::string& path, std::optional<std::int64_t> size, const std::string& sha256, TestFacts test) {
  if (!Open()) return;
  journal_->SetFile(handle_, path, size, sha256);
  journal_->SetTest(handle_, std::move(test));
}

void Row::Serial(const std::string& model, const std::string& serial, bool held) {
  if (Open()) journal_->SetSerial(handle_, model, serial, held);
}

void Row::Frames(const TransferResult& r) {
  if (Open()) RecordFrames(*journal_, handle_, r);
}

bool Row::End(Outcome outcome, std::string* error) {
  if (!Open()) return true;
  const bool kept = journal_->End(std::exchange(handle_, 0), outcome, error);
  journal_ = nullptr;
  return kept;
}

bool Row::End(zv::Outcome outcome, std::string* error) { return End(RecordOutcome(outcome), error); }

void Row::Discard() {
  if (Open()) journal_->Abandon(std::exchange(handle_, 0));
  journal_ = nullptr;
}

}  // namespace zv::records
