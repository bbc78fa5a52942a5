#include "records/Journal.h"

namespace zv::records {

Journal::Journal(std::unique_ptr<Recorder> recorder, std::unique_ptr<DailyLog> daily, std::string station)
    : recorder_(std::move(recorder)), daily_(std::move(daily)), station_(std::move(station)) {}

Journal::Handle Journal::Begin(Operation op, const std::string& port, UsbIds usb) {
  Record r;
  r.id = NewRecordId();
  r.startedMs = NowUtcMs();
  r.station = station_;
  r.port = port;
  r.usbVendor = std::move(usb.vendor);
  r.usbProduct = std::move(usb.product);
  r.usbSerial = std::move(usb.serial);
  r.operation = op;
  std::lock_guard lock(mutex_);
  Handle h = next_++;
  open_.emplace(h, std::move(r));
  return h;
}

void Journal::SetFile(Handle h, std::string name, std::optional<std::int64_t> size, std::string sha256) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.fileName = std::move(name);
  it->second.fileSize = size;
  it->second.fileSha256 = std::move(sha256);
}

void Journal::SetFrames(Handle h, std::int64_t sent, std::int64_t acked) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(h);
  if (it == open_.end()) return;
  it->second.framesSent = sent;
  it->second.framesAcked = acked;
}

void Journal::Log(std::string_view line, std::string_view port) {
  if (daily_) daily_->Append(line);
  std::lock_guard lock(mutex_);
  for (auto& [h, r] : open_) {
    if (port.empty() || r.port == port) r.log.emplace_back(line);
  }
}

void Journal::NoteUnit(const std::string& port, std::string model, std::string serial) {
  std::lock_guard lock(mutex_);
  units_[port] = {std::move(model), std::move(serial)};
}

bool Journal::End(Handle h, Outcome outcome, std::string* error) {
  Record r;
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    if (it == open_.end()) return true;
    r = std::move(it->second);
    open_.erase(it);
    if (auto u = units_.find(r.port); u != units_.end()) {
      r.model = u->second.first;
      r.serial = u->second.second;
    }
  }
  r.endedMs = NowUtcMs();
  r.outcome = outcome;
  if (!recorder_) return true;
  return recorder_->Add(r, error);
}

void Journal::Abandon(Handle h) {
  std::lock_guard lock(mutex_);
  open_.erase(h);
}

bool Journal::InProgress(Handle h) {
  std::lock_guard lock(mutex_);
  return open_.count(h) != 0;
}

}  // namespace zv::records
