/*
 * Hands out serial numbers made of a fixed prefix and a three-digit unit. Make checks the input
 * and builds the prefix; Take draws on returned units before the counter, and GiveBack refills the
 * returned ones. One mutex guards both sources, so threads can share a pool.
 */
#include "job/SerialPool.h"

#include <string>

#include "platform/Gbk.h"
#include "production/Models.h"
#include "production/UnitNumber.h"

namespace zv::job {

std::optional<SerialPool> SerialPool::Make(std::string_view model, std::string_view middle,
                                           std::string_view firstUnit) {
  const ModelRow* row = FindModel(model);
  if (!row || GbkLength(middle) != 4 || firstUnit.size() != 3) return std::nullopt;
  for (char c : firstUnit)
    if (c < '0' || c > '9') return std::nullopt;
  return SerialPool(row->name, std::string(row->code) + std::string(middle), std::string(firstUnit));
}

SerialPool::SerialPool(std::string model, std::string prefix, std::string next)
    : model_(std::move(model)), prefix_(std::move(prefix)), next_(std::move(next)) {}

// A mutex cannot be copied, so the state is assigned under the other pool's lock; the copy then
// counts independently.
SerialPool::SerialPool(const SerialPool& other) {
  std::lock_guard lock(other.mu_);
  model_ = other.model_;
  prefix_ = other.prefix_;
  next_ = other.next_;
  returned_ = other.returned_;
}

std::optional<std::string> SerialPool::Take() {
  std::lock_guard lock(mu_);
  // Equal-width digit strings sort numerically, so the lowest returned unit goes first.
  if (!returned_.empty()) {
    std::string unit = *returned_.begin();
    returned_.erase(returned_.begin());
    return prefix_ + unit;
  }
  if (next_.empty()) return std::nullopt;
  std::string unit = next_;
  next_ = unit == "999" ? std::string() : NextUnitNumber(unit);
  return prefix_ + unit;
}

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
