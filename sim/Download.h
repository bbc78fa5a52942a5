// What a picture or firmware download delivered. The instrument is told
// neither the length nor a checksum, so it keeps the payload as it came:
// the picture up to its 192000 bytes (the last frame's pad is not part of
// it), the firmware whole with its pad, since nothing says where it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/Sha256.h"

namespace zvsim {

constexpr std::size_t kPictureBytes = 400 * 240 * 2;

class Download {
 public:
  enum class Kind { kNone, kImage, kFirmware };

  void Begin(Kind kind);
  void AddFrame(const std::uint8_t* payload, std::size_t size);
  void End() { Close(), ended_ = true; }
  void Stop() { Close(), stopped_ = true; }
  void SetFunc() { setfunc_ = true; }
  void Close() { active_ = false; }

  Kind kind() const { return kind_; }
  const char* kindName() const;
  bool active() const { return active_; }
  bool ended() const { return ended_; }
  bool stopped() const { return stopped_; }
  bool setfunc() const { return setfunc_; }
  long frames() const { return frames_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string sha256() const { return sha_.hex(); }

 private:
  Kind kind_ = Kind::kNone;
  bool active_ = false, ended_ = false, stopped_ = false, setfunc_ = false;
  long frames_ = 0;
  std::vector<std::uint8_t> bytes_;
  zv::Sha256 sha_;
};

}  // namespace zvsim
