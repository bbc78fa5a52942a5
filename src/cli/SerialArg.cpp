#include "cli/SerialArg.h"

#include "platform/Gbk.h"
#include "production/UnitNumber.h"
#include "texts/OutcomeText.h"

namespace zv::cli {

std::optional<std::string> SerialAfterCode(const ModelRow& model, const std::string& text, std::string* why) {
  // Checked before its length: an LF, an ENQ, a blank or a byte of no
  // ASCII character would break the frame that carries the number.
  if (!SerialCharsValid(text)) {
    if (why) *why = text::kSerialFormat;
    return std::nullopt;
  }
  std::string serial = text;
  const std::string code = model.code;
  if (GbkLength(serial) == 11) {
    if (serial.compare(0, code.size(), code) != 0) {
      if (why) *why = "the serial number does not begin with " + code + ", the code of " + model.name;
      return std::nullopt;
    }
    serial.erase(0, code.size());
  }
  // The unit number is the last three bytes: a serial number it can be read from.
  if (GbkLength(serial) != 7 || serial.size() < 3) {
    if (why) *why = text::kSerialFormat;
    return std::nullopt;
  }
  return serial;
}

}  // namespace zv::cli
