// Serial numbers for a batch: model code, the operator's middle field and a
// unit number that counts up, one number per instrument. Slots take numbers
// from their own threads as they reach the write.
//
// With a record the numbers come from the record's series (records'
// RecordStore::DrawUnit): shared by every tool that writes the same record,
// and with the line's server drawn in blocks that no other station holds,
// so that no number is handed out twice whoever asks. Without one (no
// record, records=off) the pool counts on its own, from the first unit.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "records/Record.h"

namespace zv::job {

class SerialPool {
 public:
  // Nothing (the format is wrong) unless the model is known, the middle
  // field is 4 characters of 0x21 to 0x7E and the first unit is 3 digits.
  // `record` (may be null) gives the series when it keeps a record; it
  // outlives the pool.
  static std::optional<SerialPool> Make(std::string_view model, std::string_view middle, std::string_view firstUnit,
                                        records::Record* record = nullptr);

  SerialPool(const SerialPool& other);
  SerialPool& operator=(const SerialPool&) = delete;

  const std::string& Model() const { return model_; }
  // The numbers come from the record's series: one the record holds for
  // another unit is passed over. Otherwise each is written as given, and
  // one that is taken is refused (or reworked).
  bool FromSeries() const;

  struct Drawn {
    std::optional<std::string> serial;  // the whole number; nothing when none could be had
    enum class Why {
      None,
      UsedUp,       // unit 999 was handed out: the next would repeat a number
      BlockUsedUp,  // the line's server cannot be reached and this station's block is used up
      Fault,        // the record failed (`error`)
    } why = Why::None;
    std::string error;
  };
  // The next serial number.
  Drawn Draw();
  // The same, nothing when none could be had.
  std::optional<std::string> Take() { return Draw().serial; }
  // A number whose write the instrument refused ("Rexecu error"): it was
  // not burned in, so the next unit gets it.
  void GiveBack(const std::string& serial);
  // The unit number the next Take hands out, as far as this pool knows
  // ("" when used up): the record's series may be further on.
  std::string NextUnit() const;
  // How many numbers Take can still hand out at most.
  std::size_t Remaining() const;

 private:
  SerialPool(std::string model, std::string prefix, std::string next, records::Record* record);

  mutable std::mutex mu_;
  std::string model_;
  std::string prefix_;  // model code and middle field
  std::string next_;    // empty when used up
  std::set<std::string> returned_;
  records::Record* record_ = nullptr;
};

}  // namespace zv::job
