#pragma once

#include <cstddef>
#include <string>

namespace zvsim {

// Writes a temporary file beside `path` and renames it over `path`, so a
// test polling the file never reads half of it.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
inline bool WriteFileAtomically(const std::string& path, const std::string& text) {
  return WriteFileAtomically(path, text.data(), text.size());
}

}  // namespace zvsim
