// GBK through glibc's iconv. Its "GBK" table is code page 936 as the
// instrument uses it (0x80 is the euro sign there too).
#include "platform/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>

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

// Length of the UTF-8 sequence at in[pos], never past a byte that cannot
// belong to it, so a broken sequence swallows no valid character after it.
std::size_t Utf8SequenceLength(std::string_view in, std::size_t pos) {
  auto lead = static_cast<unsigned char>(in[pos]);
  std::size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
  if (lead >= 0xF5) want = 1;
  std::size_t len = 1;
  while (len < want && pos + len < in.size() && (static_cast<unsigned char>(in[pos + len]) & 0xC0) == 0x80) ++len;
  return len;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  Converter c("GBK", "UTF-8");
  return c.Run(utf8, [&](std::size_t pos, std::string& out) {
    // Without a converter ASCII still passes: it is the same in both.
    if (!c.ok() && static_cast<unsigned char>(utf8[pos]) < 0x80) {
      out += utf8[pos];
      return std::size_t{1};
    }
    out += '?';
    return Utf8SequenceLength(utf8, pos);
  });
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
