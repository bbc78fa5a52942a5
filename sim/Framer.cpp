#include "Framer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zvsim {
namespace {

struct FixedFrame {
  FrameKind kind;
  std::string_view head;  // the bytes that identify the frame
  std::size_t length;
  bool restIsFiller;  // bytes after the head are filler and not compared
  std::uint8_t fill;  // otherwise every byte after the head up to 62 is this
};

using namespace std::string_view_literals;

// Byte 63 of the 64-byte control frames is LF, written over the buffer's last byte.
const FixedFrame kFixed[] = {
    {FrameKind::kConnect, ":CONNECT \n"sv, 10, false, 0},
    {FrameKind::kUpdate, ":UPDATE \n\0"sv, 10, false, 0},
    {FrameKind::kDownloadDefault, ":DOWNLOADDEFAULT\n"sv, 17, false, 0},
    {FrameKind::kDisconnect, ":SYSTEM:LOCAL \n\0"sv, 64, true, 0},
    {FrameKind::kEnd, ":END\n"sv, 64, false, 0x00},
    {FrameKind::kSetFunc, ":SETFUNC 1\n"sv, 64, false, 0x00},
    {FrameKind::kStop, ":STOP \n\0"sv, 64, false, 0xCC},
    {FrameKind::kWriteInfo, "WRITEINFO "sv, 32, true, 0},
};

bool Matches(const FixedFrame& f, const std::uint8_t* p) {
  if (std::memcmp(p, f.head.data(), f.head.size()) != 0) return false;
  if (f.restIsFiller || f.length < 64) return true;
  for (std::size_t i = f.head.size(); i < 63; ++i) {
    if (p[i] != f.fill) return false;
  }
  return p[63] == '\n';
}

bool Consistent(const FixedFrame& f, const std::uint8_t* p, std::size_t n) {
  return std::memcmp(p, f.head.data(), std::min(n, f.head.size())) == 0;
}

FrameMatch Complete(FrameKind kind, std::size_t length) { return {true, kind, length}; }

}  // namespace

FrameMatch MatchFrame(const std::uint8_t* p, std::size_t n, bool dataExpected, bool pauseElapsed) {
  if (n == 0) return {};

  // Payload bytes are arbitrary, so in a download the 64-byte frame is
  // judged before any of its bytes could be mistaken for a command head.
  if (dataExpected && p[0] == ':' && n >= kDataFrameSize) {
    for (const auto& f : kFixed) {
      if (f.length == 64 && Matches(f, p)) return Complete(f.kind, 64);
    }
    if (p[63] == '\n') return Complete(FrameKind::kData, 64);
  } else if (dataExpected && p[0] == ':' && !pauseElapsed) {
    return {};
  }

  for (const auto& f : kFixed) {
    if (!Consistent(f, p, n)) continue;
    if (n < f.length) {
      if (!pauseElapsed) return {};
      break;  // a short frame: judged below like any other bytes
    }
    if (Matches(f, p)) return Complete(f.kind, f.length);
    if (f.length == 64) return Complete(FrameKind::kUnknown, 64);
  }

  const std::uint8_t* enq = std::find(p, p + std::min<std::size_t>(n, 63), kEnq);
  if (enq == p + std::min<std::size_t>(n, 63)) {
    // A stray data frame outside a download still has its fixed shape.
    if (p[0] == ':' && n >= kDataFrameSize && p[63] == '\n') return Complete(FrameKind::kData, 64);
    if (!pauseElapsed) return {};
    return Complete(FrameKind::kUnknown, n);
  }
  if (n >= 64) return Complete(FrameKind::kText, 64);
  // A console line (ENQ before byte 31) and a test command look alike in
  // their first 32 bytes; only the pause tells whether 32 more are coming.
  if (!pauseElapsed) return {};
  return Complete(FrameKind::kText, n);
}

std::string FrameText(FrameKind kind, const std::uint8_t* p, std::size_t n) {
  if (kind == FrameKind::kData) return {};
  std::uint8_t terminator = kind == FrameKind::kText ? kEnq : '\n';
  if (kind == FrameKind::kUnknown) {
    const std::uint8_t* end = std::find_if(p, p + n, [](std::uint8_t b) { return b == '\n' || b == kEnq || b == 0; });
    return std::string(p, end);
  }
  const std::uint8_t* end = std::find(p, p + n, terminator);
  return std::string(p, end);
}

}  // namespace zvsim
