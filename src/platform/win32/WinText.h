// UTF-8 <-> UTF-16 for the wide Win32 calls. The program works in UTF-8; the
// system's own names (paths, device names, registry values) are UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zv::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// FormatMessage's text of a system error code, with the code itself.
std::string ErrorText(const std::string& what, unsigned long code);

}  // namespace zv::win
