// The live bars on a real pseudo-terminal of a given size, read back through
// a small model of a terminal screen: what an operator would see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Reporter.h"
#include "platform/Terminal.h"
#include "support/Pty.h"

namespace zv::cli {
namespace {

// As much of a terminal as the bars use: printing with auto-wrap at the
// width, CR, LF (scrolling the top row into the scrollback at the bottom),
// ESC[nA (stopping at the top row), ESC[J and ESC[2K, on a screen of a
// fixed height. A resize refolds every line to the new width, in one of
// two ways:
//  - Anchored (VTE, Konsole): the lines stay where they start and the
//    cursor keeps its place in its line; rows that grow go down into the
//    free rows below.
//  - Tmux: every row of the scrollback and the screen, the empty ones
//    below the cursor too, is refolded and the last rows are the screen.
//    Lines that grow above the cursor push the top rows into the
//    scrollback, and the cursor stays on its row. Besides, ESC[J in the
//    top-left corner is clearing the screen, which tmux
//    (scroll-on-clear, on by default) first scrolls into the scrollback.
class Screen {
 public:
  enum class Kind { Anchored, Tmux };
  Screen(int width, int height, Kind kind) : width_(width), height_(height), kind_(kind), rows_(std::size_t(height)) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t j = i + 2;
        int n = 0;
        bool given = false;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') n = n * 10 + (bytes[j++] - '0'), given = true;
        if (j == bytes.size()) break;
        Escape(bytes[j], given ? n : -1);
        i = j;
      } else if (b == '\r') {
        c_ = 0;
      } else if (b == '\n') {
        Down();
      } else if ((b & 0xC0) != 0x80) {  // one character, one column
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(std::string(bytes.substr(i, len)));
        i += len - 1;
      }
    }
  }

  void Resize(int width) {
    // The rows that are refolded: with Anchored, those up to the cursor or
    // the last written one; with Tmux, all.
    std::vector<Row> all = history_;
    all.insert(all.end(), rows_.begin(), rows_.end());
    const std::size_t cursorRow = history_.size() + std::size_t(r_);
    std::size_t used = all.size();
    if (kind_ == Kind::Anchored) {
      used = cursorRow + 1;
      for (std::size_t r = used; r < all.size(); ++r)
        if (!all[r].cells.empty() || all[r - 1].wraps) used = r + 1;
    }
    // Lines as written, and the cursor's place in its line.
    std::vector<std::vector<std::string>> lines(1);
    std::size_t cursorLine = 0, cursorAt = 0;
    for (std::size_t r = 0; r < used; ++r) {
      if (r == cursorRow) cursorLine = lines.size() - 1, cursorAt = lines.back().size() + std::size_t(c_);
      lines.back().insert(lines.back().end(), all[r].cells.begin(), all[r].cells.end());
      if (!all[r].wraps && r + 1 < used) lines.emplace_back();
    }
    // Folded again.
    width_ = width;
    all.clear();
    std::size_t cursorTo = 0, cursorCol = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const std::vector<std::string>& cells = lines[l];
      const std::size_t first = all.size();
      for (std::size_t at = 0; at == 0 || at < cells.size(); at += std::size_t(width)) {
        Row row;
        row.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(std::min(at, cells.size())),
                         cells.begin() + static_cast<std::ptrdiff_t>(std::min(at + std::size_t(width), cells.size())));
        row.wraps = at + std::size_t(width) < cells.size();
        all.push_back(row);
      }
      if (l == cursorLine) {
        cursorTo = first + std::min(cursorAt / std::size_t(width), all.size() - 1 - first);
        cursorCol = cursorAt - (cursorTo - first) * std::size_t(width);
      }
    }
    // The last rows are the screen, the rest the scrollback.
    if (all.size() < std::size_t(height_)) all.resize(std::size_t(height_));
    const std::size_t scrolled = all.size() - std::size_t(height_);
    history_.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(scrolled));
    rows_.assign(all.begin() + static_cast<std::ptrdiff_t>(scrolled), all.end());
    if (cursorTo < scrolled) {  // the cursor's row went into the scrollback: it stops in the corner
      r_ = 0, c_ = 0;
    } else {
      r_ = static_cast<int>(cursorTo - scrolled), c_ = static_cast<int>(cursorCol);
    }
  }

  // The screen's rows from the top, trailing empty ones left out.
  std::vector<std::string> Rows() const { return Texts(rows_, true); }
  // The rows scrolled off the top, oldest first.
  std::vector<std::string> Scrollback() const { return Texts(history_, false); }
  // A line that was longer than the width and went on in the next row.
  bool AnyWrapped() const {
    for (const Row& row : rows_)
      if (row.wraps) return true;
    return false;
  }

 private:
  struct Row {
    std::vector<std::string> cells;
    bool wraps = false;
  };
  static std::vector<std::string> Texts(const std::vector<Row>& rows, bool trimEnd) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
      std::string text;
      for (const std::string& cell : row.cells) text += cell;
      out.push_back(text);
    }
    while (trimEnd && !out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  void Down() {
    if (r_ + 1 < height_) {
      ++r_;
      return;
    }
    history_.push_back(rows_.front());
    rows_.erase(rows_.begin());
    rows_.emplace_back();
  }
  void Put(const std::string& ch) {
    if (c_ >= width_) {  // the last column was written: this one wraps
      rows_[std::size_t(r_)].wraps = true;
      Down();
      c_ = 0;
    }
    std::vector<std::string>& cells = rows_[std::size_t(r_)].cells;
    if (cells.size() <= std::size_t(c_)) cells.resize(std::size_t(c_) + 1, " ");
    cells[std::size_t(c_++)] = ch;
  }
  void Escape(char final, int n) {
    Row& row = rows_[std::size_t(r_)];
    switch (final) {
      case 'A': r_ = std::max(0, r_ - (n < 0 ? 1 : n)); break;
      case 'J':
        if (kind_ == Kind::Tmux && r_ == 0 && c_ == 0) {
          // Up to the last row written, into the scrollback.
          std::size_t last = rows_.size();
          while (last > 0 && rows_[last - 1].cells.empty()) --last;
          history_.insert(history_.end(), rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(last));
        }
        row.cells.resize(std::min(row.cells.size(), std::size_t(c_)));
        row.wraps = false;
        for (std::size_t r = std::size_t(r_) + 1; r < rows_.size(); ++r) rows_[r] = Row{};
        break;
      case 'K':
        row.cells.clear();
        row.wraps = false;
        break;
      default: break;  // colours and the like: nothing the test looks at
    }
  }

  int width_, height_;
  Kind kind_;
  std::vector<Row> rows_;     // the screen, height_ of them
  std::vector<Row> history_;  // the scrollback
  int r_ = 0, c_ = 0;
};

// A pseudo-terminal of `cols` columns and `height` rows with a terminal's
// output settings, and what the program wrote to it, as a screen.
class Terminal {
 public:
  explicit Terminal(int cols, int height = 24, Screen::Kind kind = Screen::Kind::Anchored)
      : height_(height), screen_(cols, height, kind) {
    slave_ = pty_.ok() ? std::fopen(pty_.slavePath().c_str(), "w") : nullptr;
    if (!slave_) return;
    termios tio{};
    ::tcgetattr(fileno(slave_), &tio);
    tio.c_oflag |= OPOST | ONLCR;  // "\n" reaches the screen as CR LF
    ::tcsetattr(fileno(slave_), TCSANOW, &tio);
    SetSize(cols);
  }
  ~Terminal() {
    if (slave_) std::fclose(slave_);
  }
  bool ok() const { return slave_ != nullptr; }
  std::FILE* out() { return slave_; }

  // Everything written so far, onto the screen. A mark written after it
  // says where it ends, so nothing waits on a guess.
  Screen& Read() {
    static constexpr std::string_view kMark = "\x1b[99m";
    std::fputs(kMark.data(), slave_);
    std::fflush(slave_);
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < kMark.size() || got.compare(got.size() - kMark.size(), kMark.size(), kMark) != 0) {
      pollfd p{pty_.master(), POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 1000) < 0) break;
      char buf[4096];
      const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n > 0) got.append(buf, std::size_t(n));
    }
    screen_.Feed(got);
    return screen_;
  }
  // The window changes size: the kernel's SIGWINCH goes to the terminal's
  // foreground processes, which this test is not, so it sends its own.
  void Resize(int cols) {
    Read();
    SetSize(cols);
    screen_.Resize(cols);
    std::raise(SIGWINCH);
  }

 private:
  void SetSize(int cols) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(height_);
    ::ioctl(fileno(slave_), TIOCSWINSZ, &ws);
  }
  test::PtyPair pty_;
  std::FILE* slave_ = nullptr;
  int height_;
  Screen screen_;
};

const std::vector<std::string> kPorts = {"/dev/ttyUSB0", "/run/user/1000/zv-ports/zvsim-4242",
                                         "/tmp/zv-ports/zvsim-777"};
constexpr std::size_t kTotal = 524288;

std::size_t Columns(const std::string& row) {
  std::size_t n = 0;
  for (unsigned char c : row) n += (c & 0xC0) != 0x80;
  return n;
}

// The rows that are bars: "NAME [###...] ...".
std::vector<std::string> Bars(const std::vector<std::string>& rows) {
  std::vector<std::string> bars;
  for (const std::string& r : rows)
    if (r.find(" [") != std::string::npos && r.find("%") != std::string::npos) bars.push_back(r);
  return bars;
}

// The screen after three ports' progress and a log line: the log above,
// one bar per port in port order below, no row past the width.
void ExpectBarsFit(const std::vector<std::string>& rows, std::size_t width, const std::vector<std::string>& logs) {
  std::vector<std::string> expected = logs;
  ASSERT_EQ(rows.size(), logs.size() + kPorts.size()) << testing::PrintToString(rows);
  for (std::size_t i = 0; i < logs.size(); ++i) EXPECT_EQ(rows[i], logs[i]);
  const std::vector<std::string> ends = {"ttyUSB0", "4242", "777"};
  for (std::size_t i = 0; i < kPorts.size(); ++i) {
    const std::string& bar = rows[logs.size() + i];
    std::string name = bar.substr(0, bar.find(" ["));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    EXPECT_THAT(name, testing::EndsWith(ends[i])) << bar;
    EXPECT_LT(Columns(bar), width) << bar;
  }
}

class ReporterOnATerminal : public testing::TestWithParam<int> {};

TEST_P(ReporterOnATerminal, BarsFitTheWidthAndARedrawAfterAResizeLeavesNoCopies) {
  const int cols = GetParam();
  Terminal term(cols);
  ASSERT_TRUE(term.ok());
  ASSERT_EQ(TerminalColumns(term.out()), cols);
  std::FILE* data = std::fopen("/dev/null", "w");
  ASSERT_NE(data, nullptr);
  {
    Reporter rep(Reporter::Style::Bars, data, term.out(), TerminalColumns(term.out()));
    rep.SetPorts(kPorts);
    for (const std::string& p : kPorts) rep.Progress(p, kTotal / 4, kTotal);
    rep.Show(kPorts[0], "串口打开成功");  // the bars are drawn again below it
    for (const std::string& p : kPorts) rep.Progress(p, kTotal / 2, kTotal);
    rep.Show(kPorts[0], "程序下载中");
    Screen& screen = term.Read();
    EXPECT_FALSE(screen.AnyWrapped()) << testing::PrintToString(screen.Rows());
    // (Log lines short enough for every width here: a longer one folds, as any text would.)
    std::vector<std::string> logs = {"/dev/ttyUSB0: 串口打开成功", "/dev/ttyUSB0: 程序下载中"};
    ExpectBarsFit(screen.Rows(), std::size_t(cols), logs);

    // Narrower mid-run: the folded bars go, new ones fit.
    term.Resize(cols - 20);
    rep.Show(kPorts[0], "串口连接成功");
    logs.push_back("/dev/ttyUSB0: 串口连接成功");
    ExpectBarsFit(term.Read().Rows(), std::size_t(cols - 20), logs);
    EXPECT_FALSE(term.Read().AnyWrapped()) << testing::PrintToString(term.Read().Rows());

    // Wider again, by the progress alone.
    term.Resize(cols + 20);
    rep.Progress(kPorts[0], kTotal * 3 / 4, kTotal);
    ExpectBarsFit(term.Read().Rows(), std::size_t(cols + 20), logs);

    // Too narrow for a bar: the bars go, and plain lines follow.
    term.Resize(30);
    rep.Progress(kPorts[0], kTotal, kTotal);
    const std::vector<std::string> rows = term.Read().Rows();
    EXPECT_THAT(Bars(rows), testing::IsEmpty()) << testing::PrintToString(rows);
    std::string text;  // a plain line longer than the terminal folds, as any would
    for (const std::string& r : rows) text += r;
    EXPECT_THAT(text, testing::EndsWith("/dev/ttyUSB0: 100% (524288 of 524288 bytes)"));
    rep.Finish();
  }
  std::fclose(data);
}

INSTANTIATE_TEST_SUITE_P(Widths, ReporterOnATerminal, testing::Values(80, 60));

// tmux, narrowed with the bars near the top of the pane: the refolded bars
// push the log and the first bar rows into the scrollback and the cursor
// stays on its row, so going up to the first bar stops at the top row.
// What the resize itself put into the scrollback stays all there is: no
// redraw after it adds a copy of the bars (nor scrolls the log away).
TEST(ReporterInTmux, NarrowingWithTheBarsNearTheTopAddsNothingToTheScrollback) {
  struct Case {
    int wide, height, narrow;
  } cases[] = {{160, 40, 60}, {100, 24, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wide << "x" << c.height << " to " << c.narrow << " columns");
    Terminal term(c.wide, c.height, Screen::Kind::Tmux);
    ASSERT_TRUE(term.ok());
    std::FILE* data = std::fopen("/dev/null", "w");
    ASSERT_NE(data, nullptr);
    {
      Reporter rep(Reporter::Style::Bars, data, term.out(), TerminalColumns(term.out()));
      rep.SetPorts(kPorts);
      rep.Show({}, "big.hex: 开始解析文件...");
      for (const std::string& p : kPorts) rep.Progress(p, kTotal / 4, kTotal);
      rep.Show(kPorts[0], "串口打开成功");
      ExpectBarsFit(term.Read().Rows(), std::size_t(c.wide),
                    {"big.hex: 开始解析文件...", "/dev/ttyUSB0: 串口打开成功"});

      term.Resize(c.narrow);
      const std::vector<std::string> pushed = term.Read().Scrollback();
      // The log and the top of the old bars, folded.
      ASSERT_GT(pushed.size(), 2u) << testing::PrintToString(pushed);

      rep.Progress(kPorts[1], kTotal / 2, kTotal);  // the resize is seen: drawn anew
      rep.Show(kPorts[0], "串口连接成功");
      rep.Warning(kPorts[2], "回复超时");
      rep.Show(kPorts[0], "程序下载中");
      Screen& screen = term.Read();
      EXPECT_EQ(screen.Scrollback(), pushed);
      EXPECT_FALSE(screen.AnyWrapped()) << testing::PrintToString(screen.Rows());
      ExpectBarsFit(screen.Rows(), std::size_t(c.narrow),
                    {"/dev/ttyUSB0: 串口连接成功", "/tmp/zv-ports/zvsim-777: 回复超时", "/dev/ttyUSB0: 程序下载中"});
      rep.Finish();
    }
    std::fclose(data);
  }
}

// At each width a bar is drawn at, what gives way comes in the issue's
// order: the name's left end, then the rate, then the time left.
TEST(ReporterBar, NameThenRateThenTimeGiveWay) {
  const std::string port = "/run/user/1000/zv-ports/zvsim-4242";
  struct Case {
    int width;
    bool rate, timeLeft;
  } cases[] = {{120, true, true}, {80, true, true}, {60, false, true}, {45, false, false}, {40, false, false}};
  std::size_t lastName = 99;
  for (const Case& c : cases) {
    // 128 KiB of 512 KiB in 16 s: 8 KiB/s, 48 s to go.
    const std::string line = Reporter::BarLine(port, 131072, 524288, 16.0, c.width);
    SCOPED_TRACE(line);
    EXPECT_LE(Columns(line), std::size_t(c.width - 1));
    EXPECT_THAT(line, testing::HasSubstr("4242 ["));
    EXPECT_THAT(line, testing::HasSubstr("25%   128.0/512.0 KiB"));
    EXPECT_EQ(line.find("KiB/s") != std::string::npos, c.rate);
    EXPECT_EQ(line.find("0:48 left") != std::string::npos, c.timeLeft);
    const std::size_t name = Columns(line.substr(0, line.find(" [")));
    EXPECT_LE(name, lastName);
    lastName = name;
  }
}

}  // namespace
}  // namespace zv::cli
