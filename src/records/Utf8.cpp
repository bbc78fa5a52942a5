#include "records/Utf8.h"

#include <cstdio>

namespace zv::records {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence of several bytes at s[i]; 0 when the
// bytes there are no such sequence (a stray or truncated byte, an overlong
// form, a surrogate, beyond U+10FFFF).
std::size_t SequenceAt(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b >= 0xf0 && b <= 0xf4 ? 4 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
  if (ok && len == 3) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    ok = !(b == 0xe0 && b1 < 0xa0) && !(b == 0xed && b1 >= 0xa0);  // overlong, surrogates
  }
  if (ok && len == 4) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    ok = !(b == 0xf0 && b1 < 0x90) && !(b == 0xf4 && b1 >= 0x90);
  }
  return ok ? len : 0;
}

// Calls ascii(byte) for each byte below 0x80 and appends everything else,
// repaired, to `out`.
template <class Ascii>
void Walk(std::string& out, std::string_view s, Ascii&& ascii) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ascii(b);
      ++i;
    } else if (std::size_t len = SequenceAt(s, i)) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      ++i;
    }
  }
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Walk(out, text, [&](unsigned char b) { out += char(b); });
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  Walk(out, text, [&](unsigned char b) {
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", b);
          out += buf;
        } else {
          out += char(b);
        }
    }
  });
  return out + "\"";
}

}  // namespace zv::records
