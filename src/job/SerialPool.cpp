#include "job/SerialPool.h"

#include <cstdio>
#include <string>

#include "production/Models.h"
#include "production/UnitNumber.h"

namespace zv::job {
namespace {

std::string Unit3(int unit) {
  char buf[12];  // any int, though units are 0 to 999
  std::snprintf(buf, sizeof buf, "%03d", unit);
  return buf;
}

}  // namespace

std::optional<SerialPool> SerialPool::Make(std::string_view model, std::string_view middle, std::string_view firstUnit,
                                           records::Record* record) {
  const ModelRow* row = FindModel(model);
  if (!row || middle.size() != 4 || !SerialCharsValid(middle) || firstUnit.size() != 3) return std::nullopt;
  for (char c : firstUnit)
    if (c < '0' || c > '9') return std::nullopt;
  return SerialPool(row->name, std::string(row->code) + std::string(middle), std::string(firstUnit), record);
}

SerialPool::SerialPool(std::string model, std::string prefix, std::string next, records::Record* record)
    : model_(std::move(model)), prefix_(std::move(prefix)), next_(std::move(next)), record_(record) {}

SerialPool::SerialPool(const SerialPool& other) {
  std::lock_guard lock(other.mu_);
  model_ = other.model_;
  prefix_ = other.prefix_;
  next_ = other.next_;
  returned_ = other.returned_;
  record_ = other.record_;
}

SerialPool::Drawn SerialPool::Draw() {
  std::lock_guard lock(mu_);
  Drawn d;
  if (!returned_.empty()) {
    d.serial = prefix_ + *returned_.begin();
    returned_.erase(returned_.begin());
    return d;
  }
  if (next_.empty()) {
    d.why = Drawn::Why::UsedUp;
    return d;
  }
  records::RecordStore* store = record_ ? record_->Keeping() : nullptr;
  if (!store) {
    const std::string unit = next_;
    next_ = unit == "999" ? std::string() : NextUnitNumber(unit);
    d.serial = prefix_ + unit;
    return d;
  }
  // "000" is a unit number too; the series starts wherever the operator says.
  const records::SeriesDraw got = store->DrawUnit(prefix_, std::stoi(next_), record_->Station(), record_->Operator());
  switch (got.status) {
    case records::SeriesDraw::Status::Ok:
      next_ = got.unit >= 999 ? std::string() : Unit3(got.unit + 1);
      d.serial = prefix_ + Unit3(got.unit);
      break;
    case records::SeriesDraw::Status::UsedUp:
      next_.clear();
      d.why = Drawn::Why::UsedUp;
      break;
    case records::SeriesDraw::Status::BlockUsedUp: d.why = Drawn::Why::BlockUsedUp; break;
    case records::SeriesDraw::Status::Fault:
      d.why = Drawn::Why::Fault;
      d.error = got.error;
      break;
  }
  return d;
}

bool SerialPool::FromSeries() const { return record_ && record_->Keeping(); }

void SerialPool::GiveBack(const std::string& serial) {
  std::lock_guard lock(mu_);
  // A number with another prefix is ignored, and the set absorbs a unit returned twice.
  if (serial.size() == prefix_.size() + 3 && serial.compare(0, prefix_.size(), prefix_) == 0)
    returned_.insert(serial.substr(prefix_.size()));
}

std::string SerialPool::NextUnit() const {
  std::lock_guard lock(mu_);
  return returned_.empty() ? next_ : *returned_.begin();
}

std::size_t SerialPool::Remaining() const {
  std::lock_guard lock(mu_);
  std::size_t left = returned_.size();
  // With "998" next, 1000 - 998 = 2: units 998 and 999 remain.
  if (!next_.empty()) left += static_cast<std::size_t>(1000 - std::stoi(next_));
  return left;
}

}  // namespace zv::job
