// GBK as the instrument speaks it: Windows code page 936. UTF-8 is decoded
// by the program's own decoder rather than by the system, so that a broken
// sequence is replaced exactly as on the other platforms.
#include "platform/Gbk.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Utf8.h"

namespace zv {
namespace {

constexpr unsigned kGbkCodePage = 936;

// One character to GBK; false when the code page has no code for it (the
// system would put its default character there without saying so).
bool EncodeGbk(char32_t cp, std::string& out) {
  wchar_t wide[2];
  int n = 1;
  if (cp >= 0x10000) {
    cp -= 0x10000;
    wide[0] = static_cast<wchar_t>(0xD800 | cp >> 10);
    wide[1] = static_cast<wchar_t>(0xDC00 | (cp & 0x3FF));
    n = 2;
  } else {
    wide[0] = static_cast<wchar_t>(cp);
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  int len =
      ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, n, bytes, sizeof bytes, nullptr, &usedDefault);
  if (len <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<std::size_t>(len));
  return true;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  return EncodeNarrow(utf8, [](char32_t cp, std::string_view, std::string& out) { return EncodeGbk(cp, out); });
}

std::optional<std::string> Utf8ToGbkExact(std::string_view utf8) {
  bool lossless = false;
  std::string gbk = EncodeNarrow(
      utf8, [](char32_t cp, std::string_view, std::string& out) { return EncodeGbk(cp, out); }, &lossless);
  if (!lossless) return std::nullopt;
  return gbk;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2);
  for (std::size_t pos = 0; pos < gbk.size();) {
    auto b = static_cast<unsigned char>(gbk[pos]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++pos;
      continue;
    }
    // A lead byte and its trail, or the single byte 0x80 (the euro sign in
    // code page 936). Anything the code page refuses costs one byte only:
    // the byte after it may be a character of its own.
    wchar_t wide[2];
    int n = 0;
    if (pos + 1 < gbk.size()) {
      n = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + pos, 2, wide, 2);
      if (n == 1) {
        AppendUtf8(out, wide[0]);
        pos += 2;
        continue;
      }
    }
    n = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + pos, 1, wide, 2);
    AppendUtf8(out, n == 1 ? static_cast<char32_t>(wide[0]) : U'\uFFFD');
    ++pos;
  }
  return out;
}

std::size_t GbkLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

}  // namespace zv
