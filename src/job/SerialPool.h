// Serial numbers for a batch: model code, the operator's middle field and a
// unit number that counts up, one number per instrument. Slots take numbers
// from their own threads as they reach the write, so numbers go out
// consecutively whatever order the slots finish their transfers in.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zv::job {

class SerialPool {
 public:
  // Nothing (the format is wrong) unless the model is known, the middle
  // field takes 4 bytes in GBK and the first unit is 3 digits.
  static std::optional<SerialPool> Make(std::string_view model, std::string_view middle, std::string_view firstUnit);

  SerialPool(const SerialPool& other);
  SerialPool& operator=(const SerialPool&) = delete;

  const std::string& Model() const { return model_; }
  // The next serial number, or nothing when the unit numbers are used up:
  // after 999 the count would start again at 001 and repeat numbers
  // already burned in.
  std::optional<std::string> Take();
  // A number whose write the instrument refused: it was not burned in, so
  // the next unit gets it.
  void GiveBack(const std::string& serial);
  // The unit number the next Take hands out ("" when used up).
  std::string NextUnit() const;
  // How many numbers Take can still hand out.
  std::size_t Remaining() const;

 private:
  SerialPool(std::string model, std::string prefix, std::string next);

  mutable std::mutex mu_;
  std::string model_;
  std::string prefix_;  // model code and middle field
  std::string next_;    // empty when used up
  std::set<std::string> returned_;
};

}  // namespace zv::job
