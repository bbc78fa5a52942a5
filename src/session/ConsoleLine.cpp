#include "session/ConsoleLine.h"

#include <algorithm>
#include <optional>

#include "platform/Gbk.h"

namespace zv {

ConsoleLine CheckConsoleLine(std::string_view utf8) {
  if (utf8.empty()) return {ConsoleLineFault::Empty, {}};
  // Bytes below 0x80 are the same characters in UTF-8 and in GBK, and no
  // byte of a multi-byte character of either is below 0x40: a control byte
  // in the text is a control byte on the wire, and the only ones there.
  const bool control = std::any_of(utf8.begin(), utf8.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  if (control) return {ConsoleLineFault::ControlCharacter, {}};
  std::optional<std::string> wire = Utf8ToGbkExact(utf8);
  if (!wire) return {ConsoleLineFault::NotGbk, {}};
  if (wire->size() > kConsoleTextMax) return {ConsoleLineFault::TooLong, {}};
  return {ConsoleLineFault::None, std::move(*wire)};
}

}  // namespace zv
