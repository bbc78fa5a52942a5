// A small JSON reader for the simulator's state file: parses a document and
// looks values up by a dotted path ("download.sha256", "commands.0",
// "channels.CH1.voltage"). Enough for test assertions, not a general library.
#pragma once

#include <cctype>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zvtest {

// Holds a parsed JSON tree and answers look-ups in it by dotted path. ParseJson runs a Parser over
// the text, which builds nested JsonValue objects by recursive descent and throws on the first
// error. Each value owns its children, so a pointer from Find or a reference from At lives only as
// long as the tree it came from. At, and through it Str, Num, Bool and Size, turns a missing path
// into an exception, while Find reports it as nullptr.
struct JsonValue {
  // Tells which of the fields below carries the value; the others keep their defaults.
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject } type = Type::kNull;
  bool boolean = false;
  double number = 0;
  // The decoded string, or for a number its spelling in the source, so "5.000" can still be told
  // from "5".
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // nullptr when the path does not lead anywhere.
  const JsonValue* Find(const std::string& path) const& { return FindIn(this, path); }
  // Looking up in a temporary (`Dump().Find(...)`) would hand out a pointer
  // into a destroyed tree; the temporary is kept alive instead, for the last
  // few such look-ups of the thread.
  const JsonValue* Find(const std::string& path) && {
    // A deque, because adding at the back and dropping at the front leave pointers to the
    // remaining elements valid. A pointer from here lasts until 64 more such look-ups in the same
    // thread have pushed its tree out.
    thread_local std::deque<JsonValue> kept;
    if (kept.size() >= 64) kept.pop_front();
    kept.push_back(std::move(*this));
    return FindIn(&kept.back(), path);
  }

 private:
  // Walks one path segment per round. For "commands.0" the first dot is at 8, so "commands" is
  // looked up as a member, then pos becomes 9 and "0" is taken as an array index. An empty path
  // skips the loop and yields the value itself. Since every dot splits, a member whose own name
  // contains a dot can't be reached.
  static const JsonValue* FindIn(const JsonValue* v, const std::string& path) {
    std::size_t pos = 0;
    while (v && pos <= path.size() && !path.empty()) {
      std::size_t dot = path.find('.', pos);
      std::string key = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
      if (v->type == Type::kObject) {
        auto it = v->members.find(key);
        // A missing member makes v null, which ends the loop and becomes the result.
        v = it == v->members.end() ? nullptr : &it->second;
      } else if (v->type == Type::kArray && !key.empty() && std::isdigit(static_cast<unsigned char>(key[0]))) {
        std::size_t i = std::stoul(key);
        v = i < v->items.size() ? &v->items[i] : nullptr;
      } else {
        // The path goes on below a scalar, or names an array element by something that doesn't
        // start with a digit.
        v = nullptr;
      }
      if (dot == std::string::npos) break;
      pos = dot + 1;
    }
    return v;
  }

 public:
  const JsonValue& At(const std::string& path) const& {
    const JsonValue* v = Find(path);
    if (!v) throw std::out_of_range("no JSON value at " + path);
    return *v;
  }
  // Inside the body *this is an lvalue, so this calls the const& overload rather than itself. The
  // result is a copy, which outlives the temporary.
  JsonValue At(const std::string& path) && { return At(path); }
  // Str, Num and Bool don't check the type: a value of another kind gives its default, such as 0
  // from Num on a string.
  std::string Str(const std::string& path) const { return At(path).text; }
  double Num(const std::string& path) const { return At(path).number; }
  bool Bool(const std::string& path) const { return At(path).boolean; }
  std::size_t Size(const std::string& path) const {
    const JsonValue& v = At(path);
    // A scalar has no members, so its size is 0.
    return v.type == Type::kArray ? v.items.size() : v.members.size();
  }
};

namespace json_detail {

// Recursive descent with a single cursor, i_, that moves forward only; each method starts at the
// cursor and leaves it just past what it consumed.
class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  // Accepts exactly one value with white space around it; "{} x" fails at offset 3.
  JsonValue Document() {
    JsonValue v = Value();
    Space();
    if (i_ != s_.size()) Fail("trailing characters");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("JSON " + why + " at offset " + std::to_string(i_));
  }
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Skips white space even when the character doesn't match, but consumes the character only on a
  // match, so callers can use it to test for an optional one.
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  void Expect(char c) {
    if (!Eat(c)) Fail(std::string("expected '") + c + "'");
  }
  // Leaves the cursor alone on a mismatch so that Value can try the next literal. What follows the
  // word isn't checked here; "truex" fails later, when the caller finds the x.
  bool Word(const char* w) {
    std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("bad escape");
      char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) Fail("bad \\u escape");
          unsigned long code = std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16);
          i_ += 4;
          // The simulator escapes single bytes this way; keep them as bytes.
          if (code > 0xFF) Fail("\\u escape above 0xFF");
          out += char(code);
          break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default: out += e;
      }
    }
    // The loop stops at the closing quote or at the end of the input; in the latter case this
    // throws.
    Expect('"');
    return out;
  }

  // Picks the kind of value by its first character and recurses for the contents of objects and
  // arrays. Null needs no assignments, because a fresh JsonValue already is one.
  JsonValue Value() {
    Space();
    JsonValue v;
    if (i_ >= s_.size()) Fail("unexpected end");
    char c = s_[i_];
    if (c == '{') {
      v.type = JsonValue::Type::kObject;
      ++i_;
      // The empty object is handled up front because the loop below demands a key; for the same
      // reason a comma before the closing brace is an error.
      if (Eat('}')) return v;
      do {
        Space();
        std::string key = String();
        Expect(':');
        // When a key occurs twice, the later value replaces the earlier one.
        v.members[key] = Value();
      } while (Eat(','));
      Expect('}');
    } else if (c == '[') {
      v.type = JsonValue::Type::kArray;
      ++i_;
      if (Eat(']')) return v;
      do v.items.push_back(Value());
      while (Eat(','));
      Expect(']');
    } else if (c == '"') {
      v.type = JsonValue::Type::kString;
      v.text = String();
    } else if (Word("true")) {
      v.type = JsonValue::Type::kBool;
      v.boolean = true;
    } else if (Word("false")) {
      v.type = JsonValue::Type::kBool;
    } else if (Word("null")) {
    } else {
      char* end = nullptr;
      v.type = JsonValue::Type::kNumber;
      v.number = std::strtod(s_.c_str() + i_, &end);
      // strtod consumed nothing, so this is no number either. A stray character ends up here, as
      // does the bracket in "[1,]".
      if (end == s_.c_str() + i_) Fail("bad value");
      v.text = s_.substr(i_, std::size_t(end - (s_.c_str() + i_)));
      i_ = std::size_t(end - s_.c_str());
    }
    return v;
  }

  // A reference, not a copy: the text must outlive the parser. The finished tree holds its own
  // strings and doesn't depend on it.
  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace json_detail

// Throws std::runtime_error on malformed input.
inline JsonValue ParseJson(const std::string& text) { return json_detail::Parser(text).Document(); }

}  // namespace zvtest
