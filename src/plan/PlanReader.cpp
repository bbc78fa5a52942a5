/*
 * Turns the YAML text of a test plan into a TestPlan, or into one error with its line where that
 * is known. ReadPlanFile loads the bytes and hands them to ReadPlan, which runs a Reader over the
 * parsed document: the top-level keys first, then the steps in order. The Reader carries the
 * output mode along, so a step is checked against the mode set by the steps above it. A fault is
 * thrown as a Refusal, which ends the reading there; oddities that do not stop it are collected as
 * notes.
 */
#include "plan/PlanReader.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <utility>
#include <vector>

#include "crypto/Sha256.h"
#include "platform/RegularFile.h"
#include "production/Models.h"
#include "session/ConsoleLine.h"

namespace zv::plan {
namespace {

// 1,048,576 bytes. Only ReadPlanFile applies this limit; text passed straight to ReadPlan is not
// measured.
constexpr std::size_t kMaxPlanBytes = 1 << 20;
constexpr int kMaxRetries = 100;
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(1);

// A fault found while reading; caught once, in ReadPlan.
struct Refusal {
  // From 1; 0 means the place is unknown, and Describe then leaves the number out.
  int line;
  std::string error;
};

int LineOf(const YAML::Node& n) {
  const YAML::Mark m = n.Mark();
  return m.line >= 0 ? m.line + 1 : 0;
}

// Since this never returns, callers use a pointer or optional right after the check that refuses
// its empty case.
[[noreturn]] void Refuse(int line, std::string error) { throw Refusal{line, std::move(error)}; }
[[noreturn]] void Refuse(const YAML::Node& n, std::string error) { Refuse(LineOf(n), std::move(error)); }

// One entry of a mapping: the key's node (for its line) and the value.
struct Entry {
  YAML::Node key, value;
};
// In the order the plan writes them.
struct Entries {
  std::vector<std::pair<std::string, Entry>> items;
  // Tells whether the key is there, as 0 or 1; it is no tally.
  std::size_t count(std::string_view key) const {
    for (const auto& [k, e] : items)
      if (k == key) return 1;
    return 0;
  }
  // Appends without looking for the key, unlike a std::map. Callers must ask count() first, or
  // Find would return the first entry and the second would go unnoticed.
  void emplace(std::string key, Entry e) { items.emplace_back(std::move(key), std::move(e)); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
};

// A mapping's entries, each key once and every key one of `allowed`.
// `what` names the mapping in the refusal.
Entries MapOf(const YAML::Node& node, int line, std::string_view what,
              std::initializer_list<std::string_view> allowed) {
  // `line` is the fallback for a value that is absent or left empty: the refusal then points at
  // the line the caller gave, usually that of the key.
  if (!node.IsMap())
    Refuse(node.IsDefined() && !node.IsNull() ? LineOf(node) : line, std::string(what) + " must be a mapping");
  Entries out;
  for (auto it = node.begin(); it != node.end(); ++it) {
    // A copy: the iterator hands out its pair as a temporary.
    const YAML::Node key = it->first;
    if (!key.IsScalar()) Refuse(key, "a key of " + std::string(what) + " must be a word");
    const std::string name = key.Scalar();
    bool known = false;
    for (std::string_view a : allowed) known = known || a == name;
    if (!known) {
      std::string list;
      for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      Refuse(key, "unknown key '" + name + "' in " + std::string(what) + " (known: " + list + ")");
    }
    if (out.count(name)) Refuse(key, "key '" + name + "' given twice in " + std::string(what));
    out.emplace(name, Entry{key, it->second});
  }
  return out;
}

// The pointer leads into the vector inside `e`: it is good only while that Entries lives and
// nothing more is added to it. The same holds for the reference Required returns.
const Entry* Find(const Entries& e, std::string_view key) {
  for (const auto& [k, entry] : e)
    if (k == key) return &entry;
  return nullptr;
}

// A scalar's text as written, not empty.
std::string Text(const Entry& e, std::string_view what) {
  // A key with nothing after it has a null value, not a scalar, and is reported at the key's line.
  // A quoted empty string is a scalar and is reported at its own line.
  if (!e.value.IsScalar() || e.value.Scalar().empty())
    Refuse(e.value.IsScalar() ? LineOf(e.value) : LineOf(e.key), std::string(what) + " needs a value");
  return e.value.Scalar();
}

const Entry& Required(const Entries& e, std::string_view key, int line, std::string_view what) {
  const Entry* found = Find(e, key);
  if (!found) Refuse(line, std::string(what) + " needs '" + std::string(key) + "'");
  return *found;
}

// A number written as a number (a limit), whole.
std::optional<double> StrictNumber(std::string_view text) {
  // from_chars takes no leading plus, so one is removed first; "+5" gives 5, while "++5" is
  // refused.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // The number must use up the whole text. The fixed format knows no exponent, so "1e3" stops at
  // the "e" and is refused, as is "5 V".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

Pattern Compile(const Entry& e, std::string_view what) {
  Pattern p;
  p.text = Text(e, what);
  try {
    p.regex = std::make_shared<const std::regex>(p.text, std::regex::ECMAScript);
  } catch (const std::regex_error& x) {
    // ReadPlan does not catch regex_error, so it becomes a Refusal here, with the plan's line and
    // the library's reason.
    Refuse(e.value, std::string(what) + " is no regular expression: " + x.what());
  }
  return p;
}

// A quantity's key, V, I or P.
std::optional<Quantity> QuantityOf(std::string_view key) {
  for (Quantity q : kQuantities)
    if (Key(q) == key) return q;
  return std::nullopt;
}

void ReadPatterns(const Entry& e, ReplyPatterns& patterns) {
  Entries map = MapOf(e.value, LineOf(e.key), "reply", {"V", "I", "P"});
  for (const auto& [key, entry] : map) {
    Pattern p = Compile(entry, "reply pattern " + key);
    // The number is taken from the first group: "V=([0-9.]+)" has one and passes, "V=[0-9.]+" has
    // none and is refused.
    if (p.regex->mark_count() < 1) Refuse(entry.value, "reply pattern " + key + " needs a group for the number");
    patterns[static_cast<std::size_t>(*QuantityOf(key))] = std::move(p);
  }
}

// The state shared by the steps of one plan. ReadStep changes `mode` when it meets a mode step, so
// the steps must be read in plan order and by the same Reader.
struct Reader {
  TestPlan plan;
  ReplyPatterns patterns = DefaultReplyPatterns();
  const OutputMode* mode = nullptr;

  void Read(const YAML::Node& root);
  Step ReadStep(const YAML::Node& item);

  // A value as the page's free entry takes it: the text as written, inside
  // the mode's range. The instrument reads `width` characters of it.
  std::string Value(const Entry& e, std::string_view what, ValueRange range, std::size_t width) {
    // Needs a mode in force: the refusal names it, and the callers take `range` from it. ReadStep
    // checks this before it gets here.
    std::string text = Text(e, what);
    if (!range.Holds(ReadTypedNumber(text))) {
      char bounds[64];
      std::snprintf(bounds, sizeof bounds, "%g to %g", range.lo, range.hi);
      Refuse(e.value,
             std::string(what) + " " + text + " is outside " + bounds + " in " + std::string(mode->keyword) + " mode");
    }
    // Too many characters earn a note, not a refusal. With a width of 6, "12.3456" is noted as
    // sent as "12.345", but the text is returned whole, and the range was checked on the whole
    // text too.
    if (text.size() > width)
      plan.notes.push_back("line " + std::to_string(LineOf(e.value)) + ": " + std::string(what) + " " + text +
                           " is sent as " + text.substr(0, width) + " (the instrument reads " + std::to_string(width) +
                           " characters)");
    return text;
  }

  std::string Keyword(const Entry& e, std::string_view what, std::initializer_list<std::string_view> words) {
    std::string text = Text(e, what);
    std::string list;
    for (std::string_view w : words) {
      // The match is exact, so "on" does not pass for "ON". Each miss adds its word to the list,
      // which is therefore complete when the refusal is reached.
      if (w == text) return text;
      list += (list.empty() ? "" : " or ") + std::string(w);
    }
    Refuse(e.value, std::string(what) + " is " + list + ", not '" + text + "'");
  }

  // The channel a step addresses in the mode in force.
  std::string Channel(const Entries& body, int line, std::string_view what, bool both) {
    // Three outcomes when no channel is written: empty if the step switches both, a refusal if the
    // mode offers a choice, and CH1 if it does not. Without a choice, writing CH1 is allowed and
    // CH2 is refused.
    const Entry* e = Find(body, "channel");
    if (both) {
      if (e) Refuse(e->key, std::string(what) + " switches CH1 and CH2 in TRACK mode: leave out its channel");
      return {};
    }
    if (!e) {
      if (mode->channelChoice) Refuse(line, std::string(what) + " needs 'channel' (CH1 or CH2)");
      return "CH1";
    }
    std::string ch = Keyword(*e, "channel", {"CH1", "CH2"});
    if (!mode->channelChoice && ch != "CH1")
      Refuse(e->value, std::string(what) + " addresses CH1 only in " + std::string(mode->keyword) + " mode");
    return ch;
  }
};

std::string WaitText(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

// "200 ms", "200ms", "1.5 s", "2s".
std::optional<std::chrono::milliseconds> ReadWait(std::string text) {
  // Splits the text at the first character that is neither digit nor dot: "1.5 s" gives "1.5" and,
  // once the spaces are dropped, "s". A sign is no part of the number, so "-5 ms" leaves it empty
  // and is refused, and so is a time without a unit.
  std::size_t i = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
  std::string number = text.substr(0, i), unit = text.substr(i);
  while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
  std::optional<double> v = StrictNumber(number);
  if (!v) return std::nullopt;
  double ms = 0;
  if (unit == "ms") {
    ms = *v;
  } else if (unit == "s") {
    ms = *v * 1000.0;
  } else {
    return std::nullopt;
  }
  // A fraction of a millisecond is refused instead of rounded: "1.5 s" becomes 1500 and passes,
  // "0.5 ms" does not.
  if (ms != static_cast<double>(static_cast<long long>(ms))) return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

// Paired by index with kStepKinds below: a new step kind needs an entry at the same place in both,
// and its word in KindName.
constexpr std::string_view kStepKeys[] = {"mode",    "set",  "protect", "protection", "output",
                                          "display", "wait", "measure", "console",    "prompt"};
constexpr Kind kStepKinds[] = {Kind::Mode,    Kind::Set,  Kind::Protect, Kind::Protection, Kind::Output,
                               Kind::Display, Kind::Wait, Kind::Measure, Kind::Console,    Kind::Prompt};

// Works in three passes: sort the item's keys into one step kind and its options, read the body by
// kind, then apply the options. The second pass can still add options, so the third must come
// last.
Step Reader::ReadStep(const YAML::Node& item) {
  const int itemLine = LineOf(item);
  if (!item.IsMap()) Refuse(item, "a step is a mapping such as 'mode: INDEPEND'");
  // The step's kind and the options beside it.
  std::optional<Kind> kind;
  Entry body;
  Entries options;
  for (auto it = item.begin(); it != item.end(); ++it) {
    if (!it->first.IsScalar()) Refuse(it->first, "a step's key must be a word");
    const std::string key = it->first.Scalar();
    std::optional<Kind> k;
    for (std::size_t i = 0; i < std::size(kStepKeys); ++i)
      if (kStepKeys[i] == key) k = kStepKinds[i];
    if (k) {
      // Two refusals for a second step key: the same word again is a duplicate, another word means
      // two steps were put in one list item.
      if (kind && *kind == *k) Refuse(it->first, "key '" + key + "' given twice in a step");
      if (kind) Refuse(it->first, "one step per list item: '" + std::string(KindName(*kind)) + "' and '" + key + "'");
      kind = k;
      // Reached once per item, since a second step key is refused above. That matters because
      // assigning to a yaml-cpp node that is already bound changes the node it refers to, not just
      // the variable.
      body = {it->first, it->second};
      continue;
    }
    if (key != "name" && key != "retries" && key != "on_fail") Refuse(it->first, "unknown step '" + key + "'");
    if (options.count(key)) Refuse(it->first, "key '" + key + "' given twice in a step");
    options.emplace(key, Entry{it->first, it->second});
  }
  if (!kind)
    Refuse(itemLine,
           "a step needs one of mode, set, protect, protection, output, display, wait, measure, console, prompt");

  Step s;
  s.kind = *kind;
  s.line = LineOf(body.key);
  const std::string what(KindName(s.kind));
  // Most of these readers dereference `mode` for its ranges or channel rules, so the check must
  // stand before the switch. Wait, console and prompt do without a mode and may come first in a
  // plan.
  const bool needsMode = s.kind == Kind::Set || s.kind == Kind::Protect || s.kind == Kind::Protection ||
                         s.kind == Kind::Output || s.kind == Kind::Display || s.kind == Kind::Measure;
  if (needsMode && !mode)
    Refuse(body.key, "'" + what + "' before the plan's first mode step: switch the output mode first");

  // A step written as a mapping may carry its options inside it.
  auto bodyMap = [&](std::initializer_list<std::string_view> keys) {
    // Returns only the step's own keys; name, retries and on_fail go to the shared `options`,
    // whether they were written inside the mapping or beside it.
    std::vector<std::string_view> all(keys);
    all.insert(all.end(), {"name", "retries", "on_fail"});
    Entries e;
    if (!body.value.IsMap()) Refuse(body.value.IsNull() ? s.line : LineOf(body.value), what + " must be a mapping");
    for (auto it = body.value.begin(); it != body.value.end(); ++it) {
      if (!it->first.IsScalar()) Refuse(it->first, "a key of " + what + " must be a word");
      const std::string key = it->first.Scalar();
      bool known = false;
      for (std::string_view a : all) known = known || a == key;
      if (!known) {
        std::string list;
        for (std::string_view a : all) list += (list.empty() ? "" : ", ") + std::string(a);
        Refuse(it->first, "unknown key '" + key + "' in " + what + " (known: " + list + ")");
      }
      // Options never enter `e`, so they are looked up in `options`. This also catches one given
      // in both places, such as retries inside the set mapping and again next to it.
      if (e.count(key) || ((key == "name" || key == "retries" || key == "on_fail") && options.count(key)))
        Refuse(it->first, "key '" + key + "' given twice in a step");
      if (key == "name" || key == "retries" || key == "on_fail") {
        options.emplace(key, Entry{it->first, it->second});
      } else {
        e.emplace(key, Entry{it->first, it->second});
      }
    }
    return e;
  };
  // Set before the switch so that each step keeps the mode it was checked against; a mode step
  // replaces it with the new one.
  s.mode = mode;

  switch (s.kind) {
    case Kind::Mode: {
      std::string k = Keyword(body, "mode", {"INDEPEND", "SERIES", "PARALLEL", "TRACK"});
      // Kept in the Reader, so the steps that follow are checked against this mode until the next
      // mode step.
      mode = FindOutputMode(k);
      s.mode = mode;
      s.first = k;
      s.name = "mode " + k;
      break;
    }
    case Kind::Set: {
      Entries e = bodyMap({"channel", "voltage", "current"});
      s.channel = Channel(e, s.line, what, false);
      s.first = Value(Required(e, "voltage", s.line, what), "voltage", mode->voltage, 6);
      s.second = Value(Required(e, "current", s.line, what), "current", mode->current, 6);
      s.name = "set " + s.channel + " " + s.first + " V " + s.second + " A";
      break;
    }
    case Kind::Protect: {
      Entries e = bodyMap({"channel", "ovp", "ocp"});
      s.channel = Channel(e, s.line, what, false);
      s.first = Value(Required(e, "ovp", s.line, what), "OVP", mode->ovp, 6);
      // OCP is read to five characters, the other values to six.
      s.second = Value(Required(e, "ocp", s.line, what), "OCP", mode->ocp, 5);
      s.name = "protect " + s.channel + " OVP " + s.first + " V OCP " + s.second + " A";
      break;
    }
    case Kind::Protection:
    case Kind::Output: {
      Entries e = bodyMap({"channel", "state"});
      // Only an output step can address both channels at once; a protection step in the same mode
      // still goes through the single-channel rules.
      s.channel = Channel(e, s.line, what, s.kind == Kind::Output && mode->outputBoth);
      s.first = Keyword(Required(e, "state", s.line, what), "state", {"ON", "OFF"});
      s.name = what + " " + (s.channel.empty() ? std::string("CH1 CH2") : s.channel) + " " + s.first;
      break;
    }
    case Kind::Display:
      s.first = Keyword(body, "display", {"WAVE", "NORMAL"});
      s.name = "display " + s.first;
      break;
    case Kind::Wait: {
      std::string text = Text(body, "wait");
      auto ms = ReadWait(text);
      if (!ms) Refuse(body.value, "wait takes a time in ms or s (\"200 ms\", \"1.5 s\"), not '" + text + "'");
      // Exactly one hour still passes.
      if (*ms > kLongestWait) Refuse(body.value, "wait " + text + " is longer than an hour");
      s.wait = *ms;
      s.name = "wait " + WaitText(*ms);
      break;
    }
    case Kind::Measure: {
      Entries e = bodyMap({"channel", "limits", "reply"});
      s.channel = Channel(e, s.line, what, false);
      s.reply = patterns;
      if (const Entry* r = Find(e, "reply")) ReadPatterns(*r, s.reply);
      const Entry& limits = Required(e, "limits", s.line, what);
      for (const auto& [key, entry] : MapOf(limits.value, LineOf(limits.key), "limits", {"V", "I", "P"})) {
        const YAML::Node& pair = entry.value;
        if (!pair.IsSequence() || pair.size() != 2 || !pair[0].IsScalar() || !pair[1].IsScalar())
          Refuse(pair.IsDefined() && !pair.IsNull() ? LineOf(pair) : LineOf(entry.key),
                 "limit " + key + " is [low, high]");
        Limit l;
        l.quantity = *QuantityOf(key);
        l.lowText = pair[0].Scalar();
        l.highText = pair[1].Scalar();
        auto lo = StrictNumber(l.lowText), hi = StrictNumber(l.highText);
        if (!lo) Refuse(pair[0], "limit " + key + ": '" + l.lowText + "' is no number");
        if (!hi) Refuse(pair[1], "limit " + key + ": '" + l.highText + "' is no number");
        // Equal limits are allowed: [5, 5] accepts a single value.
        if (*lo > *hi) Refuse(pair, "limit " + key + ": low " + l.lowText + " is above high " + l.highText);
        l.low = *lo;
        l.high = *hi;
        s.limits.push_back(std::move(l));
      }
      // An empty mapping gets through MapOf, and the measure would then have nothing to judge.
      if (s.limits.empty()) Refuse(limits.key, "a measure needs at least one limit");
      s.name = "measure " + s.channel;
      break;
    }
    case Kind::Console: {
      // Declared outside the branch because `line` may point into it; inside, the entry would be
      // gone before its text is read. The short form, with the text right after the key, uses the
      // body itself and leaves this empty, so no expect is found.
      Entries e;
      const Entry* line = &body;
      if (body.value.IsMap()) {
        e = bodyMap({"line", "expect"});
        line = &Required(e, "line", s.line, what);
      }
      s.first = Text(*line, "console line");
      // The console's own check: one whole command, as typed.
      const ConsoleLineFault fault = CheckConsoleLine(s.first).fault;
      if (fault == ConsoleLineFault::TooLong)
        Refuse(line->value, "console line '" + s.first + "' is longer than the console's 30 bytes");
      if (fault == ConsoleLineFault::ControlCharacter)
        Refuse(line->value, "console line '" + s.first + "' holds a control character (LF, CR, TAB, ENQ, ...)");
      if (fault == ConsoleLineFault::NotGbk)
        Refuse(line->value, "console line '" + s.first + "' holds a character GBK has no code for");
      if (const Entry* x = Find(e, "expect")) s.expect = Compile(*x, "expect");
      s.name = "console " + s.first;
      break;
    }
    case Kind::Prompt: {
      const Entry* text = &body;
      Entries e;
      if (body.value.IsMap()) {
        e = bodyMap({"text"});
        text = &Required(e, "text", s.line, what);
      }
      s.first = Text(*text, "prompt");
      s.name = s.first;
      break;
    }
  }

  // Replaces the name made from the step's values.
  if (const Entry* n = Find(options, "name")) s.name = Text(*n, "name");
  if (const Entry* r = Find(options, "retries")) {
    std::string text = Text(*r, "retries");
    // The whole text must be a number: "2.5" stops at the dot, "+3" does not start, and a value
    // too large for an int sets `ec`. All three are refused, as is 101.
    int n = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || n > kMaxRetries)
      Refuse(r->value, "retries is a whole number from 0 to " + std::to_string(kMaxRetries) + ", not '" + text + "'");
    s.retries = n;
  }
  // Without this option the step keeps the default, which is to stop.
  if (const Entry* f = Find(options, "on_fail"))
    s.continueOnFail = Keyword(*f, "on_fail", {"stop", "continue"}) == "continue";
  return s;
}

void Reader::Read(const YAML::Node& root) {
  if (!root.IsDefined() || root.IsNull()) Refuse(1, "the plan is empty");
  Entries top = MapOf(root, 1, "the plan", {"name", "models", "reply", "steps"});
  plan.name = Text(Required(top, "name", LineOf(root), "the plan"), "name");
  if (const Entry* m = Find(top, "models")) {
    if (!m->value.IsSequence() || m->value.size() == 0)
      Refuse(LineOf(m->key), "models is a list such as [ZV4001, ZV4002]");
    for (const YAML::Node& model : m->value) {
      if (!model.IsScalar() || !FindModel(model.Scalar()))
        Refuse(model, "'" + (model.IsScalar() ? model.Scalar() : std::string()) + "' is no model of the family");
      plan.models.push_back(model.Scalar());
    }
  }
  // Must come before the steps, as each measure copies the patterns in force. Keys are looked up
  // by name, so a reply written below the steps in the plan still applies to them.
  if (const Entry* r = Find(top, "reply")) ReadPatterns(*r, patterns);
  const Entry& steps = Required(top, "steps", LineOf(root), "the plan");
  if (!steps.value.IsSequence() || steps.value.size() == 0) Refuse(LineOf(steps.key), "steps is a list of steps");
  for (const YAML::Node& item : steps.value) plan.steps.push_back(ReadStep(item));
}

}  // namespace

std::string ReadResult::Describe(const std::string& path) const {
  if (line > 0) return path + ":" + std::to_string(line) + ": " + error;
  return path + ": " + error;
}

bool ReaderBuilt() { return true; }

// The plan is filled in only when the reading succeeds; after a fault the result holds just the
// line and the error.
ReadResult ReadPlan(std::string_view text, const std::string& path) {
  ReadResult out;
  Reader reader;
  try {
    reader.Read(YAML::Load(std::string(text)));
  } catch (const Refusal& r) {
    out.line = r.line;
    out.error = r.error;
    return out;
  } catch (const YAML::Exception& e) {
    out.line = e.mark.line >= 0 ? e.mark.line + 1 : 0;
    out.error = "not YAML: " + e.msg;
    return out;
  }
  reader.plan.path = path;
  Sha256 sha;
  // Taken over the text as passed in, not the parsed values, so a changed comment or space gives
  // another hash.
  sha.update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  reader.plan.sha256 = sha.hex();
  out.plan = std::move(reader.plan);
  return out;
}

ReadResult ReadPlanFile(const std::string& path) {
  FileRead file = ReadRegularFile(path, kMaxPlanBytes);
  if (file.status != FileReadStatus::Ok) {
    ReadResult out;
    // No line is set, so Describe gives only the path and the reason.
    out.error = file.status == FileReadStatus::TooLarge ? "larger than a test plan can be" : file.reason;
    return out;
  }
  // The view borrows the bytes of `file`, which outlives the call; ReadPlan makes its own copy for
  // the parser.
  return ReadPlan(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), path);
}

}  // namespace zv::plan
