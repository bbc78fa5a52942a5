// Every frame the tool writes to the instrument, byte for byte.
//
// A command frame has a fixed length per command: its text, a terminator
// (LF for link and production commands, ENQ for test commands and the
// console), a NUL where the length leaves room, then the buffer's filler:
// 0xCC in a buffer that was not cleared, 0x00 in a cleared one. Three
// frames of the transfers also carry LF as their last byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr std::uint8_t kLF = 0x0A;
inline constexpr std::uint8_t kENQ = 0x05;
inline constexpr std::uint8_t kUncleared = 0xCC;

enum class FrameKind {
  Connect,
  Disconnect,
  TestCommand,
  Console,
  WriteInfo,
  DownloadDefault,
  Update,
  Stop,
  End,
  SetFunc,
};

struct FrameRow {
  FrameKind kind;
  std::string_view text;  // fixed text; empty where the caller supplies it
  std::uint8_t terminator;
  std::size_t length;
  std::uint8_t filler;
  bool lfLast;  // byte length-1 is LF
};

inline constexpr FrameRow kFrames[] = {
    {FrameKind::Connect, ":CONNECT ", kLF, 10, kUncleared, false},
    {FrameKind::Disconnect, ":SYSTEM:LOCAL ", kLF, 64, kUncleared, false},
    {FrameKind::TestCommand, "", kENQ, 64, kUncleared, false},
    {FrameKind::Console, "", kENQ, 32, kUncleared, false},
    {FrameKind::WriteInfo, "", kLF, 32, kUncleared, false},
    {FrameKind::DownloadDefault, ":DOWNLOADDEFAULT", kLF, 17, 0x00, false},
    {FrameKind::Update, ":UPDATE ", kLF, 10, 0x00, false},
    {FrameKind::Stop, ":STOP ", kLF, 64, kUncleared, true},
    {FrameKind::End, ":END", kLF, 64, 0x00, true},
    {FrameKind::SetFunc, ":SETFUNC 1", kLF, 64, 0x00, true},
};

const FrameRow& RowOf(FrameKind kind);

// A command buffer as the tool formats into it. Formatting again into the
// same buffer keeps the tail of a longer earlier text past the new NUL.
class FrameBuffer {
 public:
  explicit FrameBuffer(FrameKind kind);
  // Text (the row's fixed text when empty), terminator, then NUL if it fits.
  // A text too long for the frame is cut so that the terminator still fits.
  FrameBuffer& Format(std::string_view text = {});
  std::span<const std::uint8_t> Bytes() const { return {buf_.data(), row_.length}; }
  std::vector<std::uint8_t> Vector() const { return {buf_.begin(), buf_.begin() + row_.length}; }

 private:
  const FrameRow& row_;
  std::array<std::uint8_t, 64> buf_{};
};

// One whole frame of a kind with a fixed text.
std::vector<std::uint8_t> BuildFrame(FrameKind kind, std::string_view text = {});

// Data frame of the bulk transfers: ':' + 62 payload bytes + LF; payload
// past the end of the data is 0x00.
inline constexpr std::size_t kDataFrameSize = 64;
inline constexpr std::size_t kDataPayload = 62;
std::array<std::uint8_t, kDataFrameSize> BuildDataFrame(std::span<const std::uint8_t> data, std::size_t offset);

}  // namespace zv
