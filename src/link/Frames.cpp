/*
 * Lays out outgoing frames: command frames follow their kind's row in kFrames, while bulk data
 * frames have one fixed layout.
 */
#include "link/Frames.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zv {

// The reference points into the static table, so a FrameBuffer can keep it for life.
const FrameRow& RowOf(FrameKind kind) {
  for (const FrameRow& r : kFrames)
    if (r.kind == kind) return r;
  throw std::logic_error("frame kind without a row");
}

FrameBuffer::FrameBuffer(FrameKind kind) : row_(RowOf(kind)) { buf_.fill(row_.filler); }

FrameBuffer& FrameBuffer::Format(std::string_view text) {
  if (text.empty()) text = row_.text;
  // Room for the terminator always; the NUL only where the frame leaves room.
  std::size_t n = std::min(text.size(), row_.length - 1);
  // ":CONNECT " fills 9 of 10 bytes, so LF takes index 9 and no NUL follows.
  std::memcpy(buf_.data(), text.data(), n);
  buf_[n] = row_.terminator;
  if (n + 1 < row_.length) buf_[n + 1] = 0x00;
  // Written last, so it wins over a NUL that landed on the final byte.
  if (row_.lfLast) buf_[row_.length - 1] = kLF;
  return *this;
}

std::vector<std::uint8_t> BuildFrame(FrameKind kind, std::string_view text) {
  return FrameBuffer(kind).Format(text).Vector();
}

std::array<std::uint8_t, kDataFrameSize> BuildDataFrame(std::span<const std::uint8_t> data, std::size_t offset) {
  std::array<std::uint8_t, kDataFrameSize> f{};
  f[0] = ':';
  // Also keeps the unsigned subtraction from wrapping. With 100 bytes and offset 62, 38 are copied
  // and 24 stay zero.
  if (offset < data.size()) {
    std::size_t n = std::min(kDataPayload, data.size() - offset);
    std::memcpy(f.data() + 1, data.data() + offset, n);
  }
  f[kDataFrameSize - 1] = kLF;
  return f;
}

}  // namespace zv
