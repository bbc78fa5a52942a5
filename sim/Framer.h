// Splits the byte stream from the tool into its fixed-length frames.
//
// The tool writes each frame whole and then waits for the answer, so the
// only ambiguity is the text frame: a console line is 32 bytes and a test
// command 64, both ending their text with ENQ. When the ENQ comes early the
// framer cannot tell them apart from the bytes alone and asks the caller to
// wait for a pause on the line; whatever arrived before the pause belongs to
// the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zvsim {

enum class FrameKind {
  kConnect,
  kDisconnect,
  kUpdate,
  kDownloadDefault,
  kEnd,
  kSetFunc,
  kStop,
  kWriteInfo,
  kText,  // test command or console line
  kData,
  kUnknown,
};

constexpr std::uint8_t kEnq = 0x05;
constexpr std::size_t kDataFrameSize = 64;
constexpr std::size_t kDataPayloadSize = 62;

struct FrameMatch {
  bool complete = false;  // false: wait for more bytes or for a pause
  FrameKind kind = FrameKind::kUnknown;
  std::size_t length = 0;
};

// `dataExpected`: a download is open, so a 64-byte ':' ... LF frame is data.
// `pauseElapsed`: the line has been quiet long enough that no more bytes of
// the current frame will come; then a match is always complete.
FrameMatch MatchFrame(const std::uint8_t* p, std::size_t n, bool dataExpected, bool pauseElapsed);

// The text a frame carries: everything before its terminator (LF or ENQ).
std::string FrameText(FrameKind kind, const std::uint8_t* p, std::size_t n);

}  // namespace zvsim
