// GBK through glibc's iconv. Its "GBK" table is code page 936 as the
// instrument uses it (0x80 is the euro sign there too).
#include "platform/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/Utf8.h"

namespace zv {
namespace {

// An iconv_t keeps shift state and is not safe to share between threads:
// each conversion opens its own.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; at input it cannot take, calls onBad(pos, out) which
  // appends a replacement and returns how many input bytes to skip.
  template <typename OnBad>
  std::string Run(std::string_view in, OnBad onBad) {
    std::string out;
    std::size_t pos = 0;
    char buf[256];
    while (pos < in.size()) {
      char* src = const_cast<char*>(in.data() + pos);
      std::size_t srcLeft = in.size() - pos;
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      std::size_t r = ok() ? ::iconv(cd_, &src, &srcLeft, &dst, &dstLeft) : static_cast<std::size_t>(-1);
      int err = ok() ? errno : EILSEQ;
      out.append(buf, static_cast<std::size_t>(dst - buf));
      pos = in.size() - srcLeft;
      if (r != static_cast<std::size_t>(-1) || err == E2BIG) continue;
      // EILSEQ (invalid or unconvertible) or EINVAL (cut short at the end).
      pos += onBad(pos, out);
      if (ok()) ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

std::string ToGbk(std::string_view utf8, bool* lossless) {
  // The text is read with the program's one UTF-8 decoder, so that a broken
  // sequence costs what it costs everywhere else; iconv sees only
  // well-formed characters, one at a time, and refuses only those that GBK
  // has no code for.
  Converter c("GBK", "UTF-8");
  return EncodeNarrow(
      utf8,
      [&c](char32_t, std::string_view bytes, std::string& out) {
        if (!c.ok()) return false;
        // A character GBK has no code for comes back empty.
        std::string one = c.Run(bytes, [&](std::size_t at, std::string&) { return bytes.size() - at; });
        out += one;
        return !one.empty();
      },
      lossless);
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return ToGbk(utf8, nullptr); }

std::optional<std::string> Utf8ToGbkExact(std::string_view utf8) {
  bool lossless = false;
  std::string gbk = ToGbk(utf8, &lossless);
  if (!lossless) return std::nullopt;
  return gbk;
}

std::string GbkToUtf8(std::string_view gbk) {
  Converter c("UTF-8", "GBK");
  return c.Run(gbk, [&](std::size_t pos, std::string& out) {
    if (!c.ok() && static_cast<unsigned char>(gbk[pos]) < 0x80) {
      out += gbk[pos];
      return std::size_t{1};
    }
    // Skip only the bad byte: the one after it may be a character of its own
    // (an ASCII byte after a stray lead byte, for example).
    out += "\xEF\xBF\xBD";
    return std::size_t{1};
  });
}

std::size_t GbkLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

}  // namespace zv
