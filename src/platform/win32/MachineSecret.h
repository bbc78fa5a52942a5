// A secret encrypted for this PC (DPAPI, machine scope): any account on
// this PC may read it back, none on another PC, and nothing on disk holds
// it in clear.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::win {

std::optional<std::vector<unsigned char>> ProtectForMachine(std::string_view secret, std::string* why);
std::optional<std::string> UnprotectForMachine(const std::vector<unsigned char>& blob, std::string* why);

// HKLM\SOFTWARE\zvtool, in the 64-bit view, which the MSI writes.
inline constexpr const wchar_t* kMachineKey = L"SOFTWARE\\zvtool";
// The password as the installer's property left it, and encrypted.
inline constexpr const wchar_t* kClearPasswordValue = L"records_password";
inline constexpr const wchar_t* kProtectedPasswordValue = L"records_password_protected";

}  // namespace zv::win
