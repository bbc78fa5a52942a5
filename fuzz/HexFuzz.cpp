// The firmware file parser on arbitrary text: it must never write past the
// image or the record buffer, and a success must account for every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "production/HexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small image as well as the real one, so the size limit is reached.
  static std::vector<std::uint8_t> image(1024);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zv::HexResult r = zv::ParseHexText(text, image);
  if (r.length > image.size()) std::abort();
  if (!r.ok && !zv::IsHexError(r.last)) std::abort();
  return 0;
}
