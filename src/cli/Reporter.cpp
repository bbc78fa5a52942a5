#include "cli/Reporter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/Terminal.h"
#include "platform/Utf8.h"
#include "texts/OutcomeText.h"
#include "texts/RecordText.h"

namespace zv::cli {
namespace {

using namespace std::chrono_literals;

// Redrawing more often than this only costs CPU; the eye sees no more.
constexpr auto kRedrawEvery = 100ms;
// Narrower than this, a bar would leave no room for its figures: plain
// lines, as without a terminal.
constexpr int kNarrowestBars = 40;

std::string Kib(std::size_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1024.0);
  return buf;
}

std::string MinutesSeconds(double s) {
  const long t = std::lround(s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
  return buf;
}

// Terminal columns of UTF-8 text: one a character (port names are paths).
std::size_t Columns(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The port's name in exactly `cols` columns: padded, or cut from the left
// behind "…" so that its distinguishing end stays.
std::string FitName(const std::string& port, std::size_t cols) {
  const std::size_t have = Columns(port);
  if (have <= cols) return port + std::string(cols - have, ' ');
  if (cols == 0) return {};
  std::size_t keep = cols - 1, at = port.size();
  while (keep > 0 && at > 0) {
    --at;
    if ((static_cast<unsigned char>(port[at]) & 0xC0) != 0x80) --keep;
  }
  return "…" + port.substr(at);
}

// Text from outside (a port's name as typed, an instrument's reply) as the
// human lines and the plain replies show it: its line end dropped, its
// control characters made visible. (--json escapes them its own way.)
std::string Shown(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return VisibleText(text);
}

int Percent(std::size_t sent, std::size_t total) {
  if (total == 0) return 100;
  return static_cast<int>(std::min<std::size_t>(sent, total) * 100 / total);
}

}  // namespace

Reporter::Reporter(Style style, std::FILE* data, std::FILE* human, int width)
    : style_(style), data_(data), human_(human), width_(width) {
  if (style_ == Style::Bars) resizes_ = TerminalResizes();
}

Reporter::~Reporter() = default;

void Reporter::SetPorts(const std::vector<std::string>& ports) {
  std::lock_guard lock(mu_);
  ports_.clear();
  for (const std::string& p : ports) ports_.emplace_back().port = p;
  multiPort_ = ports.size() > 1;
}

Reporter::PortState& Reporter::State(const std::string& port) {
  for (PortState& s : ports_)
    if (s.port == port) return s;
  ports_.emplace_back().port = port;
  return ports_.back();
}

std::string Reporter::BarLine(const std::string& port, std::size_t sent, std::size_t total, double seconds, int width) {
  const int percent = Percent(sent, total);
  const double rate = seconds > 0 ? static_cast<double>(sent) / seconds : 0;
  std::string time;
  if (percent >= 100) {
    time = MinutesSeconds(seconds) + "     ";
  } else if (rate > 0) {
    time = MinutesSeconds(static_cast<double>(total - std::min(sent, total)) / rate) + " left";
  }
  // Fixed-width figures, so the bars of all ports line up and keep their length.
  char buf[96];
  std::snprintf(buf, sizeof buf, " %3d%% %7s/%s KiB", percent, Kib(std::min(sent, total)).c_str(), Kib(total).c_str());
  const std::string amount = buf;
  std::snprintf(buf, sizeof buf, " %7s KiB/s", Kib(static_cast<std::size_t>(rate)).c_str());
  const std::string speed = buf;
  std::snprintf(buf, sizeof buf, " %10s", time.c_str());
  const std::string left = buf;

  // One column stays free: a line that reaches the last column makes some
  // terminals wrap, and the redraw would then leave a copy behind. What
  // gives way on a narrow terminal, in order: the name (cut from the left,
  // so its distinguishing end stays), the rate, the time left; only then,
  // near the narrowest width bars are drawn at, name and bar both.
  constexpr int kName = 24, kShortName = 12, kBar = 10, kNarrowBar = 5;
  const int room = std::max(width - 1, 1);
  const std::string tails[] = {amount + speed + left, amount + left, amount};
  auto freeWith = [room](const std::string& t) { return room - 3 - static_cast<int>(t.size()); };  // " [", "]"
  std::string tail = tails[2];
  int nameCols = std::clamp(freeWith(tail) - kNarrowBar, 0, kShortName);  // near the narrowest width
  if (freeWith(tails[0]) >= kShortName + kBar) {
    tail = tails[0];
    nameCols = std::min(freeWith(tail) - kBar, kName);
  } else {
    for (const std::string& t : {tails[1], tails[2]}) {
      if (freeWith(t) >= kShortName + kBar) {
        tail = t;
        nameCols = kShortName;
        break;
      }
    }
  }
  const int barCols = std::max(freeWith(tail) - nameCols, 1);
  const int filled = barCols * percent / 100;
  std::string line = FitName(Shown(port), static_cast<std::size_t>(nameCols)) + " [" +
                     std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(barCols - filled), '.') + "]" + tail;
  // A file too large for the figures' columns on a terminal this narrow:
  // the end goes, the line never wraps.
  while (Columns(line) > static_cast<std::size_t>(room)) line.pop_back();
  return line;
}

bool Reporter::BarsFit() const { return style_ == Style::Bars && width_ >= kNarrowestBars; }

bool Reporter::FollowResize() {
  if (style_ != Style::Bars) return false;
  const unsigned resizes = TerminalResizes();
  if (resizes == resizes_) return false;
  resizes_ = resizes;
  const int width = TerminalColumns(human_);
  if (width == width_) return false;
  // The bars on the screen were drawn for the old width: erased while the
  // rows they now take are known, then drawn anew (or, too narrow, left).
  width_ = width;
  EraseBars();
  return true;
}

void Reporter::Line(const Json& object) { std::fprintf(data_, "%s\n", JsonText(object).c_str()); }

void Reporter::EraseBars() {
  if (drawnCols_.empty()) return;
  // The bars were drawn one column short of the width then. A terminal
  // that since became narrower has folded each into the rows it now takes
  // (terminals that reflow: VTE, tmux, Konsole, Windows Terminal); going up
  // by the rows it had would leave the rest of them behind. (xterm cuts
  // lines instead, each bar keeps its one row, and these rows reach into
  // the log lines above: those leave the screen, which is the lesser harm.)
  const std::size_t width = static_cast<std::size_t>(std::max(width_, 1));
  int rows = 0;
  for (std::size_t cols : drawnCols_) rows += static_cast<int>(std::max<std::size_t>(1, (cols + width - 1) / width));
  // Up to the start of the first bar line, clearing each row on the way:
  // only the rows that held bars, and no ESC[J. tmux, when it refolds
  // bars near the top of its pane, keeps the cursor on its row and pushes
  // the rows that no longer fit into its scrollback; going up then stops at
  // the top row, and ESC[J there is clearing the screen, which tmux first
  // scrolls into the scrollback (scroll-on-clear), at every redraw after.
  // Nothing is below the cursor: it is on the row after the last bar.
  std::string erase = "\r";
  for (int i = 0; i < rows; ++i) erase += "\x1b[A\x1b[2K";
  std::fputs(erase.c_str(), human_);
  drawnCols_.clear();
}

void Reporter::DrawBars() {
  auto now = Clock::now();
  lastDraw_ = now;
  if (!BarsFit()) return;
  for (const PortState& s : ports_) {
    if (!s.started) continue;
    double secs = std::chrono::duration<double>(now - s.start).count();
    const std::string line = BarLine(s.port, s.sent, s.total, secs, width_);
    std::fprintf(human_, "\x1b[2K%s\n", line.c_str());
    drawnCols_.push_back(Columns(line));
  }
  Flush(human_);
}

void Reporter::OnOutputFailed(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  onOutputFailed_ = std::move(fn);
}

void Reporter::Flush(std::FILE* f) {
  // A write that failed (in the flush, or in a line longer than the
  // buffer) left its reason in errno.
  if (std::fflush(f) == 0 && !std::ferror(f)) return;
  const int why = errno;
  if (outputFailed_.exchange(true)) return;
  // Said where it still can be: on the human stream, when that is not the
  // one that failed.
  if (f != human_) {
    std::fprintf(human_, "zvtool: %s cannot be written (%s); the run stops\n",
                 f == stdout ? "standard output" : "the output",
                 why ? std::generic_category().message(why).c_str() : "write failed");
    std::fflush(human_);
  }
  if (onOutputFailed_) onOutputFailed_();
}

void Reporter::Show(const std::string& port, const std::string& text) {
  std::lock_guard lock(mu_);
  ShowLocked(port, text);
}

void Reporter::Warning(const std::string& port, const std::string& text) {
  std::lock_guard lock(mu_);
  if (style_ == Style::Json) {
    Line(Json{{"type", "warning"}, {"port", port}, {"text", text}});
    Flush(data_);
    return;
  }
  if (style_ == Style::Bars) EraseBars();
  std::fprintf(human_, "%s: %s\n", Shown(port).c_str(), Shown(text).c_str());
  if (style_ == Style::Bars) DrawBars();
  Flush(human_);
}

void Reporter::Notice(const std::string& text) {
  std::lock_guard lock(mu_);
  if (style_ == Style::Bars) EraseBars();
  std::fprintf(human_, "zvtool: %s\n", Shown(text).c_str());
  if (style_ == Style::Bars) DrawBars();
  Flush(human_);
}

void Reporter::ShowLocked(const std::string& port, const std::string& text) {
  if (style_ == Style::Json) {
    Line(Json{{"type", "log"}, {"port", port}, {"text", text}});
    Flush(data_);
    return;
  }
  if (style_ == Style::Bars) {
    FollowResize();
    EraseBars();
  }
  if (port.empty()) {
    std::fprintf(human_, "%s\n", Shown(text).c_str());
  } else {
    std::fprintf(human_, "%s: %s\n", Shown(port).c_str(), Shown(text).c_str());
  }
  if (style_ == Style::Bars) DrawBars();
  Flush(human_);
}

void Reporter::Progress(const std::string& port, std::size_t sent, std::size_t total) {
  std::lock_guard lock(mu_);
  PortState& s = State(port);
  if (!s.started) {
    s.started = true;
    s.start = Clock::now();
  }
  s.sent = std::min(sent, total);
  s.total = total;
  const int percent = Percent(sent, total);
  if (style_ == Style::Json) {
    if (percent == s.lastPercent) return;
    s.lastPercent = percent;
    Line(Json{{"type", "progress"}, {"port", port}, {"percent", percent}, {"bytes", s.sent}, {"total", total}});
    Flush(data_);
    return;
  }
  const bool resized = FollowResize();
  if (BarsFit()) {
    // Steps passed while the bars are up are not printed as lines later.
    s.lastTenth = percent / 10;
    if (!resized && percent < 100 && Clock::now() - lastDraw_ < kRedrawEvery) return;
    EraseBars();
    DrawBars();
    return;
  }
  // Not a terminal, or one too narrow for a bar.
  if (percent / 10 <= s.lastTenth) return;
  s.lastTenth = percent / 10;
  std::fprintf(human_, "%s: %d%% (%zu of %zu bytes)\n", Shown(port).c_str(), s.lastTenth * 10, s.sent, total);
  Flush(human_);
}

void Reporter::Reply(const std::string& port, const std::string& text) {
  std::lock_guard lock(mu_);
  if (style_ == Style::Json) {
    Line(Json{{"type", "reply"}, {"port", port}, {"text", text}});
  } else if (multiPort_) {
    std::fprintf(data_, "%s: %s\n", Shown(port).c_str(), Shown(text).c_str());
  } else {
    std::fprintf(data_, "%s\n", Shown(text).c_str());
  }
  Flush(data_);
}

void Reporter::Measurement(const std::string& port, const plan::Measurement& m) {
  if (style_ != Style::Json) return;
  std::lock_guard lock(mu_);
  Line(Json{{"type", "measurement"},
            {"port", port},
            {"step", m.stepName},
            {"channel", m.channel},
            {"quantity", std::string(plan::Key(m.quantity))},
            {"value", m.value},
            {"unit", std::string(plan::Unit(m.quantity))},
            {"low", m.limit.low},
            {"high", m.limit.high},
            {"verdict", m.pass ? "pass" : "fail"}});
  Flush(data_);
}

void Reporter::TestStep(const std::string& port, const plan::Step& step, const plan::StepOutcome& o) {
  if (style_ != Style::Json) return;
  std::lock_guard lock(mu_);
  Json j{{"type", "step"},        {"port", port},
         {"index", o.index + 1},  {"kind", std::string(plan::KindName(step.kind))},
         {"name", step.name},     {"verdict", std::string(plan::Name(o.verdict))},
         {"attempts", o.attempts}};
  if (!o.reply.empty()) j["reply"] = o.reply;
  if (o.notAsked) j["asked"] = false;
  Line(j);
  Flush(data_);
}

void Reporter::Result(const std::string& port, Status status, const std::string& detail, std::size_t bytes,
                      double seconds) {
  std::lock_guard lock(mu_);
  ResultLocked(port, status, detail, std::pair(bytes, seconds));
}

void Reporter::Result(const std::string& port, Status status, const std::string& detail) {
  std::lock_guard lock(mu_);
  ResultLocked(port, status, detail, std::nullopt);
}

void Reporter::ResultLocked(const std::string& port, Status status, const std::string& detail,
                            const std::optional<std::pair<std::size_t, double>>& took) {
  PortState& st = State(port);
  st.status = status;
  st.detail = detail;
  st.done = true;
  const StatusRow& row = RowOf(status);
  if (style_ == Style::Json) {
    Json result{
        {"type", "result"}, {"port", port}, {"status", std::string(row.word)}, {"code", row.code}, {"text", detail}};
    if (took) {
      result["bytes"] = took->first;
      result["seconds"] = std::round(took->second * 10) / 10;
    }
    Line(result);
    Flush(data_);
    return;
  }
  if (style_ == Style::Bars) EraseBars();
  std::string line = Shown(port) + ": " + std::string(row.word);
  if (status != Status::Ok) line += " (exit " + std::to_string(row.code) + ")";
  if (!detail.empty()) line += ": " + Shown(detail);
  std::fprintf(human_, "%s\n", line.c_str());
  if (took) std::fprintf(human_, "%s: %s\n", Shown(port).c_str(), text::TookLine(took->first, took->second).c_str());
  if (style_ == Style::Bars) DrawBars();
  Flush(human_);
}

void Reporter::RecordPending(std::int64_t rows) {
  std::lock_guard lock(mu_);
  if (style_ == Style::Json) {
    Line(Json{{"type", "record"}, {"pending", rows}});
    Flush(data_);
    return;
  }
  std::fprintf(human_, "%s\n", text::RecordPendingLine(rows).c_str());
  Flush(human_);
}

void Reporter::Finish() {
  std::lock_guard lock(mu_);
  if (style_ == Style::Bars && !drawnCols_.empty()) {
    FollowResize();
    EraseBars();
    DrawBars();
    drawnCols_.clear();  // the final bars stay on the screen above the results
  }
  Flush(human_);
}

}  // namespace zv::cli
