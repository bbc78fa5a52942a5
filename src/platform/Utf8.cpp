/*
 * Every loop here walks its text through DecodeUtf8 and advances by the size that step reports,
 * valid or not. That size is at least one byte, so the loops end on any input, and empty text
 * gives an empty result. The callers differ only in what they append for a step: the original
 * bytes, an escape, a replacement or the encoder's output.
 */
#include "platform/Utf8.h"

namespace zv {

// Needs pos < text.size(): the lead byte is read without a bounds check.
Utf8Step DecodeUtf8(std::string_view text, std::size_t pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  // The well-formed sequences: after the lead, the second byte's range
  // excludes overlong forms, surrogates and code points past U+10FFFF; the
  // rest are plain continuation bytes.
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};  // a continuation byte, C0, C1 or F5..FF: never a lead
  }
  // Keeps the lead's payload bits: mask 0x1F, 0x0F or 0x07 for need 1, 2 or 3. E2 82 AC starts
  // with 2, then grows to 0x82 and 0x20AC.
  char32_t cp = lead & (0x3F >> need);
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= text.size()) return {0, k, false};
    const unsigned char b = byte(pos + k);
    // The offending byte is not counted in k, so the next step reads it afresh: in E2 82 41 the
    // first two bytes fail together and the 'A' survives.
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {0, k, false};
    cp = cp << 6 | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

// Does not check cp: a surrogate or a value past U+10FFFF would come out as bytes DecodeUtf8
// rejects.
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

std::string VisibleText(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step s = DecodeUtf8(text, pos);
    if (!s.valid) {
      out.append(kReplacementUtf8);
    } else if (s.cp == '\n') {
      out += "\\n";
    } else if (s.cp == '\r') {
      out += "\\r";
    } else if (s.cp == '\t') {
      out += "\\t";
    } else if (s.cp < 0x20 || s.cp == 0x7F) {
      out += "\\x";
      out += hex[s.cp >> 4];
      out += hex[s.cp & 15];
    } else if (s.cp >= 0x80 && s.cp <= 0x9F) {
      out += "\\u00";
      out += hex[s.cp >> 4];
      out += hex[s.cp & 15];
    } else {
      out.append(text.substr(pos, s.size));
    }
    pos += s.size;
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step s = DecodeUtf8(text, pos);
    if (s.valid) {
      out.append(text.substr(pos, s.size));
    } else {
      out.append(kReplacementUtf8);
    }
    pos += s.size;
  }
  return out;
}

std::string EncodeNarrow(std::string_view utf8, const NarrowEncoder& encode, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  if (lossless) *lossless = true;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Step step = DecodeUtf8(utf8, pos);
    if (step.valid && step.cp < 0x80) {
      out += static_cast<char>(step.cp);
    } else if (!step.valid || !encode(step.cp, utf8.substr(pos, step.size), out)) {
      // Added after whatever encode appended, so an encoder returning false must leave out
      // unchanged.
      out += '?';
      if (lossless) *lossless = false;
    }
    pos += step.size;
  }
  return out;
}

}  // namespace zv
