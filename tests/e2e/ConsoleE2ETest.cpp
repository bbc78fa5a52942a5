// Console lines end to end: a line goes out only as one whole command, as
// typed, in its one 32-byte frame. The window (in scripted mode) and `send`
// refuse the same lines with the same words, and the simulator's wire log
// shows that nothing of a refused line reached the instrument.
#include <cstdio>

#include "support/E2EFixture.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* kEmpty = "请先输入指令";
constexpr const char* kControl = "指令含有控制字符（换行、回车等），未发送";
constexpr const char* kNotGbk = "指令含有GBK编码无法表示的字符，未发送";
constexpr const char* kTooLong = "指令过长，最多30个字符";

std::string Hex(const SimBytes& bytes) {
  std::string s;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Refused {
  const char* what;
  std::string line;
  const char* why;
};

// Lines that are no single command as typed. None of them holds a NUL,
// which a command-line argument cannot carry; scripted mode adds it.
const std::vector<Refused>& RefusedLines() {
  static const std::vector<Refused> lines = {
      {"empty", "", kEmpty},
      {"an LF and a second command", "*IDN?\n:STOP ", kControl},
      {"a CR", "*IDN?\r:STOP", kControl},
      {"an ENQ, the frame's own terminator", "*IDN?\x05:STOP ", kControl},
      {"a tab", ":MEASure:ALL?\tCH1", kControl},
      {"0x01", "\x01*IDN?", kControl},
      {"0x1F", "*IDN?\x1F", kControl},
      {"DEL", "*IDN?\x7F", kControl},
      {"a character GBK has no code for", "电压\xF0\x9F\x98\x80", kNotGbk},
      {"bytes that are no UTF-8", "*IDN?\xFF\xFE", kNotGbk},
      {"31 bytes", std::string(31, 'A'), kTooLong},
      {"16 Chinese characters, 32 bytes in GBK", Repeat("电", 16), kTooLong},
  };
  return lines;
}

class ConsoleE2E : public E2E {};

// `send` refuses each such line as a wrong command line (exit 2), with the
// window's words, before it opens a port: a port that is not there is not
// even noticed, and the simulator receives not one frame.
TEST_F(ConsoleE2E, SendRefusesALineThatIsNotOneWholeCommandBeforeAPortOpens) {
  StartSim();
  for (const Refused& c : RefusedLines()) {
    SCOPED_TRACE(c.what);
    VerbProcess t({"send", "--port", sim->portPath(), "--", c.line}, env);
    EXPECT_EQ(t.Finish(), 2);
    EXPECT_NE(t.err.find(std::string("zvtool: ") + c.why), std::string::npos) << t.err;
    EXPECT_EQ(t.out, "");
  }
  VerbProcess missing({"send", "--port", sim->dir() + "/no-such-port", "--", "*IDN?\n:STOP "}, env);
  EXPECT_EQ(missing.Finish(), 2) << "refused before the port was looked for: " << missing.err;
  EXPECT_EQ(sim->WireLines(), Lines{});
  EXPECT_EQ(Num(sim->State(), "frames"), 0);
}

// What passes goes out byte for byte: GBK for Chinese text, a '?' typed is
// a '?' sent, up to the 30 bytes that leave room for ENQ and NUL.
TEST_F(ConsoleE2E, SendPutsTheLineInOneFrameAsTyped) {
  struct Case {
    std::string line;
    SimBytes frame;
  } cases[] = {
      {"*IDN?", TextFrame("*IDN?", 32)},
      {Repeat("电压", 7) + "CH", TextFrame(Repeat("\xB5\xE7\xD1\xB9", 7) + "CH", 32)},
      {std::string(30, '?'), TextFrame(std::string(30, '?'), 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StartSim();
    VerbProcess t({"send", "--port", sim->portPath(), "--", c.line}, env);
    ASSERT_TRUE(t.Finish().has_value());
    ASSERT_EQ(c.frame.size(), 32u);
    // The handshake, the console frame, the release. Nobody answers the
    // release: the tool may exit before the simulator has taken it.
    sim->WaitState([](const Json& st) { return st.contains("commands") && !st.at("connected").get<bool>(); });
    const Lines wire = sim->WireLines();
    ASSERT_EQ(wire.size(), 3u) << t.err;
    EXPECT_EQ(wire[1], Hex(c.frame));
  }
}

// The window's console (scripted mode drives its handler) refuses the same
// lines with the same log lines; a NUL, which only typing can bring, too.
// A sound line after them goes out alone.
TEST_F(ConsoleE2E, TheWindowRefusesTheSameLinesAndSendsNothingOfThem) {
  StartSim();
  std::vector<Refused> cases = RefusedLines();
  cases.push_back({"a NUL", std::string("*IDN?\0:STOP ", 12), kControl});
  std::string script = ConnectSteps();
  Lines want = {"串口打开成功"};
  for (const Refused& c : cases) {
    // A script step ends at its LF, so no step can type one (the window's
    // own test types it).
    if (c.line.find('\n') != std::string::npos) continue;
    script += "type 1103 " + c.line + "\nclick 1082\n";
    want.push_back(c.why);
  }
  script += "type 1103 *IDN?\nclick 1082\n";
  want.push_back("RZVSIM,0,1.0");
  auto t = Run(script);
  EXPECT_EQ(t->LogLines(), want);
  EXPECT_EQ(SimCommands(), (Lines{":CONNECT ", "*IDN?"}));
  const Lines wire = sim->WireLines();
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(wire[1], Hex(TextFrame("*IDN?", 32)));
}

}  // namespace
}  // namespace zvtest
