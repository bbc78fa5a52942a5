// GBK as the instrument speaks it: Windows code page 936. UTF-8 is decoded
// here rather than by the system, so that a broken sequence is replaced
// exactly as on the other platforms (one '?' per sequence, never swallowing
// the character after it).
#include "platform/Gbk.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace zv {
namespace {

constexpr unsigned kGbkCodePage = 936;

// Decodes the UTF-8 sequence at in[pos]; returns its length, and 0 in cp
// when it is broken (the length then never reaches past a byte that cannot
// belong to it).
std::size_t DecodeUtf8(std::string_view in, std::size_t pos, char32_t& cp) {
  auto lead = static_cast<unsigned char>(in[pos]);
  std::size_t want = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (want == 0) {
    cp = 0;
    return 1;
  }
  if (want == 1) {
    cp = lead;
    return 1;
  }
  char32_t value = lead & (0x7F >> want);
  std::size_t len = 1;
  while (len < want && pos + len < in.size() && (static_cast<unsigned char>(in[pos + len]) & 0xC0) == 0x80) {
    value = value << 6 | (static_cast<unsigned char>(in[pos + len]) & 0x3F);
    ++len;
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  bool ok = len == want && value >= kMin[want] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  cp = ok ? value : 0;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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
  int len = ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, n, bytes, sizeof bytes, nullptr,
                                  &usedDefault);
  if (len <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<std::size_t>(len));
  return true;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(utf8, pos, cp);
    if (cp > 0 && cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (utf8[pos] == '\0') {
      out += '\0';
    } else if (cp == 0 || !EncodeGbk(cp, out)) {
      out += '?';
    }
    pos += len;
  }
  return out;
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
