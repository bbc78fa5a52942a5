/*
 * Gathers a download's payload frame by frame and hashes exactly the bytes it keeps.
 */
#include "Download.h"

#include <algorithm>

namespace zvsim {

void Download::Begin(Kind kind) {
  *this = Download();
  kind_ = kind;
  active_ = true;
}

void Download::AddFrame(const std::uint8_t* payload, std::size_t size) {
  ++frames_;
  std::size_t keep = size;
  // With 191952 bytes held, a 62-byte image frame keeps 48; the inner min stops the subtraction
  // wrapping below zero.
  if (kind_ == Kind::kImage) keep = std::min(size, kPictureBytes - std::min(kPictureBytes, bytes_.size()));
  bytes_.insert(bytes_.end(), payload, payload + keep);
  sha_.update(payload, keep);
}

const char* Download::kindName() const {
  switch (kind_) {
    case Kind::kImage: return "image";
    case Kind::kFirmware: return "firmware";
    case Kind::kNone: break;
  }
  return "";
}

}  // namespace zvsim
