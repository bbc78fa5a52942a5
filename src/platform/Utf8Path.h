// The tool keeps every path as UTF-8 text. A std::filesystem::path made
// from a std::string takes it in the system's narrow code page (on Windows
// not UTF-8: 固件.hex would name another file), and .string() gives it back
// in that code page, so every path goes between text and
// std::filesystem::path through these, and every file is opened by them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace zv {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// The last component of a path, as the log and the record name a file.
std::string FileNameOf(std::string_view utf8Path);

// std::fopen with a UTF-8 path.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);

}  // namespace zv
