/*
 * Hands the bytes to fopen unchanged, as POSIX paths are plain bytes.
 */
#include "platform/Utf8Path.h"

namespace zv {

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) { return std::fopen(utf8Path.c_str(), mode); }

}  // namespace zv
