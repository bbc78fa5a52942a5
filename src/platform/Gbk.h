// The program works in UTF-8; the instrument speaks GBK (code page 936).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

std::string Utf8ToGbk(std::string_view utf8);  // unconvertible characters become '?'
// The same, or nothing when a character has no GBK code or the text is no
// UTF-8: for text that must reach the instrument as it was typed.
std::optional<std::string> Utf8ToGbkExact(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);   // invalid bytes become U+FFFD
std::size_t GbkLength(std::string_view utf8);  // bytes the text takes in GBK

}  // namespace zv
