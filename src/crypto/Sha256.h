// SHA-256 over a stream of bytes; a copy of the context can be finished at
// any time, so the running digest of a download costs nothing extra.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zv {

class Sha256 {
 public:
  Sha256();
  void update(const std::uint8_t* data, std::size_t size);
  std::array<std::uint8_t, 32> digest() const;  // leaves *this usable
  std::string hex() const;

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 8> h_;
  std::array<std::uint8_t, 64> buf_{};
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace zv
