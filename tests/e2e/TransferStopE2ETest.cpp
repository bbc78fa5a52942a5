// A transfer that leaves the instrument's state unknown ends with ":STOP":
// the production line's verbs against a simulator that garbles or refuses
// the opening command or ":END". The simulator's received commands are the
// evidence; the run's outcome stays the failure it was.
#include "support/E2EFixture.h"
#include "support/TestFiles.h"
#include "support/VerbProcess.h"

namespace zvtest {
namespace {

using Lines = std::vector<std::string>;

class TransferStopE2E : public E2E {};

// Frames: 1 the handshake, 2 the opening command, then the data frames (20
// of the firmware, 3097 of the picture), then ":END".
TEST_F(TransferStopE2E, AnUnknownStateAtTheOpeningOrTheEndIsStopped) {
  struct Case {
    const char* verb;
    const char* fault;
    int exit;
    Lines commands;
  } cases[] = {
      {"upgrade", "garbage:2", 6, {":CONNECT ", ":UPDATE ", ":STOP ", ":SYSTEM:LOCAL "}},
      {"picture", "garbage:2", 6, {":CONNECT ", ":DOWNLOADDEFAULT", ":STOP ", ":SYSTEM:LOCAL "}},
      {"upgrade", "error:2", 6, {":CONNECT ", ":UPDATE ", ":SYSTEM:LOCAL "}},
      {"upgrade", "error:23", 7, {":CONNECT ", ":UPDATE ", ":END", ":STOP ", ":SYSTEM:LOCAL "}},
      {"upgrade", "garbage:23", 7, {":CONNECT ", ":UPDATE ", ":END", ":STOP ", ":SYSTEM:LOCAL "}},
      {"picture", "error:3100", 7, {":CONNECT ", ":DOWNLOADDEFAULT", ":END", ":STOP ", ":SYSTEM:LOCAL "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.fault);
    StartSim({"--fault", c.fault});
    const bool firmware = std::string(c.verb) == "upgrade";
    const std::string file = sim->dir() + (firmware ? "/ZV40test.hex" : "/screen.bmp");
    if (firmware)
      WriteHexFile(file, RandomImage(62 * 20, 9));
    else
      WriteBmp24(file, 400, 240);
    VerbProcess t({c.verb, file, "--port", sim->portPath()}, env);
    EXPECT_EQ(t.Finish(), c.exit) << t.err;
    const std::string failed = firmware ? "程序下载失败" : "默认出厂界面下载失败";
    EXPECT_NE(t.err.find("(exit " + std::to_string(c.exit) + "): " + failed), std::string::npos) << t.err;
    // Nobody answers the release: the tool may exit before the simulator
    // has taken it.
    sim->WaitState([](const Json& st) { return st.contains("commands") && !st.at("connected").get<bool>(); });
    EXPECT_EQ(SimCommands(), c.commands);
  }
}

}  // namespace
}  // namespace zvtest
