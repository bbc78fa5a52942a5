// The program's one reading of UTF-8 and its one repair. Text from outside
// (a file name in another code page, an instrument's reply, a typed line)
// may hold bytes that are no UTF-8; wherever such text leaves the program,
// every maximal invalid subsequence (the longest start of a well-formed
// sequence, or else one byte) becomes one replacement, as Unicode recommends
// and as JSON writers and browsers do: U+FFFD where the output is Unicode,
// '?' in GBK, which has no U+FFFD.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zv {

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One step through UTF-8 text: the character at `pos` and its length, or,
// when the bytes there are not well formed, the length of the maximal
// invalid subsequence (at least one byte) with valid == false.
struct Utf8Step {
  char32_t cp = 0;
  std::size_t size = 1;
  bool valid = false;
};
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos);

void AppendUtf8(std::string& out, char32_t cp);

// `text` with each maximal invalid subsequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// `text` repaired as ValidUtf8 does, with every control character made
// visible, for a terminal or a script that reads lines: \n, \r and \t as
// written in C, the other C0 controls and DEL as \xHH, the C1 controls
// (U+0080..U+009F) as \uHHHH. Text from outside (an instrument's reply, a
// name typed on the command line) then can neither move the cursor nor
// clear the screen, nor begin a line of its own.
std::string VisibleText(std::string_view text);

// `utf8` in a byte code page, a character at a time: ASCII as it is, the
// others as `encode` appends them (given the character and its UTF-8
// bytes; false when the code page has no code for it), and '?' for what
// has no code and for each maximal invalid subsequence. `lossless`, when
// given, tells whether no '?' had to stand in for anything.
using NarrowEncoder = std::function<bool(char32_t cp, std::string_view bytes, std::string& out)>;
std::string EncodeNarrow(std::string_view utf8, const NarrowEncoder& encode, bool* lossless = nullptr);

}  // namespace zv
