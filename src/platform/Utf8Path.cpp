/*
 * Converts through std::u8string, whose char8_t elements tell std::filesystem that the bytes are
 * UTF-8.
 */
#include "platform/Utf8Path.h"

namespace zv {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(u.begin(), u.end());
}

// A path that ends in a separator gives an empty name.
std::string FileNameOf(std::string_view utf8Path) { return Utf8FromPath(PathFromUtf8(utf8Path).filename()); }

}  // namespace zv
