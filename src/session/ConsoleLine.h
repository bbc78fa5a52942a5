// A console line as the instrument takes it: one command in one 32-byte
// frame, ended by the ENQ the frame adds. The one check of a typed line,
// made before anything is sent, for every front end alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// The frame keeps two of its 32 bytes for ENQ and NUL.
inline constexpr std::size_t kConsoleTextMax = 30;

enum class ConsoleLineFault {
  None,
  Empty,
  // A byte below 0x20 or DEL: an LF or CR would end the command early and
  // start another one in the same frame, an ENQ cut it at the instrument.
  ControlCharacter,
  NotGbk,   // a character GBK has no code for (it would go out as '?'), or no UTF-8
  TooLong,  // more than kConsoleTextMax bytes in GBK: a cut command could mean another
};

struct ConsoleLine {
  ConsoleLineFault fault = ConsoleLineFault::None;
  std::string wire;  // the GBK bytes to send, when fault is None
  bool Ok() const { return fault == ConsoleLineFault::None; }
};

// `utf8` as typed, checked in the order of the faults above.
ConsoleLine CheckConsoleLine(std::string_view utf8);

}  // namespace zv
