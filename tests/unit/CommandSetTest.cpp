/*
 * Sends the dialog's instrument commands to a scripted peer and compares the exact frame bytes,
 * the results returned and the log lines. A test queues a reply, calls a dialog method or clicks a
 * console control, then reads what the peer received. Replies have to be queued before the command
 * that consumes them. Where nothing is queued, the peer's default answer lets the command succeed.
 * Direct commands travel in 64-byte frames and console text in 32-byte ones, and both are modelled
 * by one helper that rebuilds the expected buffer.
 */
#include <optional>
#include <string>
#include <vector>

#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

// A command buffer as the instrument sees it: 0xCC filler, then each text
// with ENQ and NUL written over the buffer in turn.
Bytes Overlay(std::initializer_list<std::string> texts, std::size_t size = 64) {
  // The size has to hold the longest text plus two bytes, as nothing here checks it. A 30-byte
  // text just fits a 32-byte buffer, with ENQ at index 30 and NUL at 31.
  Bytes b(size, 0xCC);
  for (const std::string& t : texts) {
    std::copy(t.begin(), t.end(), b.begin());
    b[t.size()] = 0x05;
    b[t.size() + 1] = 0x00;
  }
  return b;
}

class CommandSetTest : public DialogFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since Connect works on the dialog and peer it provides.
    // Tests then count frames from zero, so the connect handshake is not among them.
    DialogFixture::SetUp();
    Connect();
  }
  // Returns the flags in tab order. The tests below show INDEPEND moving index 0, SERIES index 1
  // and PARALLEL index 2.
  std::vector<bool> Flags() const {
    std::vector<bool> flags;
    for (int tab = 0; tab < 4; ++tab) flags.push_back(dlg->ModePage(tab).m_bModeActive);
    return flags;
  }
};

TEST_F(CommandSetTest, OutputStateFrameIsTextEnqNulAndFiller) {
  EXPECT_TRUE(dlg->SendOutputState("CH1", "ON"));
  Bytes expected = B(":OUTPut:STATe CH1,ON");
  // Fixes the offsets that follow: ENQ lands at index 20, NUL at 21, and filler takes the
  // remaining 42 bytes.
  ASSERT_EQ(expected.size(), 20u);
  expected.push_back(0x05);
  expected.push_back(0x00);
  expected.resize(64, 0xCC);
  ASSERT_EQ(peer->Frames().size(), 1u);
  EXPECT_EQ(peer->Frames()[0], expected);
  EXPECT_TRUE(Log().empty()) << "the operation logs nothing of its own";
}

TEST_F(CommandSetTest, PairFormatsItsSecondCommandOverTheFirst) {
  EXPECT_TRUE(dlg->SendProtectionLimits("CH2", "30.000", "3.000"));
  const std::string ovp = ":SOURCE:CH2:PROTECTION:VOLTAGE 30.000";
  const std::string ocp = ":SOURCE:CH2:PROTECTION:CURRENT 3.000";
  ASSERT_EQ(ovp.size(), 37u);
  ASSERT_EQ(ocp.size(), 36u);
  auto frames = peer->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], Overlay({ovp}));
  // Both commands share one buffer that is not refilled in between, so the second frame still
  // carries leftovers of the first.
  EXPECT_EQ(frames[1], Overlay({ovp, ocp}));
  // The shorter second text leaves the first one's NUL at byte 38.
  EXPECT_EQ(frames[1][36], 0x05);
  // This NUL replaces the first text's ENQ, which stood at index 37. Were it missing, two ENQ
  // bytes would follow the second text.
  EXPECT_EQ(frames[1][37], 0x00);
  EXPECT_EQ(frames[1][38], 0x00);
  EXPECT_EQ(frames[1][39], 0xCC);
}

TEST_F(CommandSetTest, ValuesAreCutToTheWidthTheInstrumentReads) {
  // Values are cut, not rounded: rounding would turn 123.4567 into 123.46 and 1.234567 into
  // 1.2346. The width counts characters, the point included, so 10.000 becomes 10.00 in a
  // five-character field while 123.45 fills six.
  EXPECT_TRUE(dlg->SendProtectionLimits("CH1", "123.4567", "10.000"));
  EXPECT_TRUE(dlg->SendSourceSetpoints("CH1", "123.4567", "1.234567"));
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{
                               ":SOURCE:CH1:PROTECTION:VOLTAGE 123.45",
                               ":SOURCE:CH1:PROTECTION:CURRENT 10.00",
                               ":SOURCE:CH1:VOLTAGE 123.45",
                               ":SOURCE:CH1:CURRENT 1.2345",
                           }));
}

TEST_F(CommandSetTest, SingleCommandTexts) {
  EXPECT_TRUE(dlg->SendProtectionSwitch("CH2", "OFF"));
  EXPECT_TRUE(dlg->SendDisplayMode("WAVE"));
  EXPECT_TRUE(dlg->SendConfigMode("TRACK"));
  EXPECT_TRUE(dlg->SendOutputState("CH2", "OFF"));
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":SOURCE:CH2:PROTECTION:STATE OFF", ":DISP:MODE WAVE",
                                                     ":CONFIG:MODE TRACK", ":OUTPut:STATe CH2,OFF"}));
}

TEST_F(CommandSetTest, SuccessIsTheReplyPrefix) {
  struct Case {
    std::optional<std::string> reply;
    bool accepted;
  };
  // The text after the prefix is free, so ", CH1 on" is accepted, while a prefix one letter short
  // is not. A leading 'R' alone is not enough either, as the error reply shows.
  const Case cases[] = {
      {"Rexecu success\n", true}, {"Rexecu success, CH1 on\n", true}, {"Rexecu succes\n", false},
      {"Rexecu error\n", false},  {"xRexecu success\n", false},  // not beginning with 'R'
      {std::nullopt, false},                                     // silence
  };
  for (const Case& c : cases) {
    peer->Queue(c.reply);
    EXPECT_EQ(dlg->SendDisplayMode("NORMAL"), c.accepted) << c.reply.value_or("(silence)");
  }
}

TEST_F(CommandSetTest, SecondCommandOfAPairOnlyAfterTheFirstWasAccepted) {
  // One queued reply is enough, because the refused voltage command keeps the current command from
  // being sent.
  peer->Queue("Rexecu error\n");
  EXPECT_FALSE(dlg->SendSourceSetpoints("CH1", "5.000", "1.000"));
  EXPECT_EQ(peer->Texts(), std::vector<std::string>{":SOURCE:CH1:VOLTAGE 5.000"});

  peer->ClearFrames();
  // Here the first reply lets the second command out, and its bad answer then fails the pair as a
  // whole. Both frames have already gone, so a false result does not mean that the instrument
  // received nothing.
  peer->Queue("Rexecu success\n");
  peer->Queue("garbage\n");
  EXPECT_FALSE(dlg->SendProtectionLimits("CH1", "5.000", "1.000"));
  EXPECT_EQ(peer->Frames().size(), 2u);
}

TEST_F(CommandSetTest, ModeSwitchSetsTheFlagsOnlyWhenAccepted) {
  EXPECT_TRUE(dlg->SendConfigMode("SERIES"));
  EXPECT_EQ(LastLog(), "切换模式成功");
  EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, false}));

  peer->Queue("Rexecu error\n");
  // A refused switch leaves the earlier page active, so the flags go on showing the last mode that
  // was accepted.
  EXPECT_FALSE(dlg->SendConfigMode("TRACK"));
  EXPECT_EQ(LastLog(), "切换模式失败");
  EXPECT_EQ(Flags(), (std::vector<bool>{false, true, false, false}));

  EXPECT_TRUE(dlg->SendConfigMode("PARALLEL"));
  EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, false}));

  // A keyword of no page is sent but moves no flag.
  EXPECT_TRUE(dlg->SendConfigMode("series"));
  EXPECT_EQ(Flags(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(CommandSetTest, ModeSwitchRefusedOnlyDuringAPictureDownload) {
  // Sets the state alone, with no worker running, so the refusal depends on the state value and
  // not on a live transfer.
  dlg->ForceState(STATE_IMAGE_DOWNLOAD);
  EXPECT_FALSE(dlg->SendConfigMode("INDEPEND"));
  EXPECT_EQ(Log(), std::vector<std::string>{"请先等待下载结束"});
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_FALSE(dlg->ModePage(0).m_bModeActive);

  dlg->ForceState(STATE_FIRMWARE_DOWNLOAD);
  EXPECT_TRUE(dlg->SendConfigMode("INDEPEND"));
  EXPECT_EQ(peer->Texts(), std::vector<std::string>{":CONFIG:MODE INDEPEND"});
  EXPECT_TRUE(dlg->ModePage(0).m_bModeActive);
  dlg->ForceState(STATE_IDLE);
}

TEST_F(CommandSetTest, MeasurementReplyIsLoggedAsReceived) {
  // The reply names CH1 although CH2 is asked for: the channel is not compared, and the line is
  // logged with its LF.
  peer->Queue("RCH1 12.000V 1.500A 18.000W\n");
  EXPECT_TRUE(dlg->QueryMeasureAll("CH2"));
  EXPECT_EQ(peer->Texts(), std::vector<std::string>{":MEASure:ALL? CH2"});
  EXPECT_EQ(Log(), std::vector<std::string>{"RCH1 12.000V 1.500A 18.000W\n"});
}

TEST_F(CommandSetTest, MeasurementFailuresAreNotLoggedAsMeasurements) {
  // An error reply also begins with 'R', so the readback has to tell it from a measurement by more
  // than the first letter.
  peer->Queue("Rexecu error\n");
  EXPECT_FALSE(dlg->QueryMeasureAll("CH1"));
  EXPECT_TRUE(Log().empty());

  // No measurement arrived: a failed readback, not an empty line.
  peer->Queue("12.000V\n");
  EXPECT_FALSE(dlg->QueryMeasureAll("CH1"));
  EXPECT_TRUE(Log().empty());

  peer->Queue(std::nullopt);
  EXPECT_FALSE(dlg->QueryMeasureAll("CH1"));
  EXPECT_EQ(Log(), std::vector<std::string>{"仪器无应答，请检查连接"});
}

// Inherits the connected set-up and goes through the console's edit field and button instead of
// calling dialog methods directly.
class ConsoleTest : public CommandSetTest {
 protected:
  void Send(const std::string& text) {
    W().UserType(IDC_CONSOLE, text);
    W().UserClick(IDC_SEND);
  }
};

TEST_F(ConsoleTest, SendsTheTextInA32ByteFrameAndLogsTheReply) {
  peer->Queue("R*IDN ZV4001,1.0\n");
  Send(":SYST:VERS?");  // 11 bytes
  ASSERT_EQ(peer->Frames().size(), 1u);
  // The 11 text bytes are followed by ENQ at index 11 and NUL at 12, which leaves 19 filler bytes.
  EXPECT_EQ(peer->Frames()[0], Overlay({":SYST:VERS?"}, 32));
  EXPECT_EQ(Log(), std::vector<std::string>{"R*IDN ZV4001,1.0\n"});

  // Whatever the answer, it is shown: a line not beginning with 'R' as an empty one.
  peer->Queue("?\n");
  Send("*IDN?");
  EXPECT_EQ(LastLog(), "");
}

TEST_F(ConsoleTest, RefusesWhatItCannotSend) {
  struct Case {
    std::string text;
    std::string line;  // empty: sent
  };
  // The limit of 30 is the 32-byte frame less ENQ and NUL. The text with an embedded NUL is built
  // with an explicit length of 12 (5 + 1 + 6), since a plain C string would end at the NUL and
  // become a valid "*IDN?".
  const Case cases[] = {
      {"", "请先输入指令"},
      {std::string(30, 'A'), ""},
      {std::string(31, 'A'), "指令过长，最多30个字符"},
      // One command a frame, as typed: a second one after an LF, a NUL or
      // a character that would go out as '?' never reaches the instrument.
      {"*IDN?\n:STOP ", "指令含有控制字符（换行、回车等），未发送"},
      {std::string("*IDN?\0:STOP ", 12), "指令含有控制字符（换行、回车等），未发送"},
      {"\xF0\x9F\x98\x80", "指令含有GBK编码无法表示的字符，未发送"},
  };
  for (const Case& c : cases) {
    peer->ClearFrames();
    // Each case compares the whole log, so lines of the case before have to go first.
    W().ResetContent(IDC_LOG);
    Send(c.text);
    if (c.line.empty()) {
      ASSERT_EQ(peer->Frames().size(), 1u) << c.text;
      EXPECT_EQ(peer->Frames()[0], Overlay({c.text}, 32));
    } else {
      EXPECT_TRUE(peer->Frames().empty()) << c.text;
      EXPECT_EQ(Log(), std::vector<std::string>{c.line}) << c.text;
    }
  }
}

TEST_F(ConsoleTest, LengthLimitCountsGbkBytes) {
  // 15 Chinese characters are 30 bytes in GBK (45 in UTF-8): they fit.
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "电";
  Send(fifteen);
  ASSERT_EQ(peer->Frames().size(), 1u);
  // ENQ at index 30 shows that the text was converted before it was framed; in UTF-8 it would not
  // have fitted.
  EXPECT_EQ(peer->Frames()[0][30], 0x05);

  peer->ClearFrames();
  Send(fifteen + "A");
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(LastLog(), "指令过长，最多30个字符");
}

TEST_F(ConsoleTest, RefusedWhileDisconnected) {
  W().UserClick(IDC_CONNECT);  // disconnect
  ASSERT_FALSE(dlg->IsLinkConnected());
  // Disconnecting sends a frame of its own, which has to be dropped before checking that the
  // console sent none.
  peer->ClearFrames();
  Send("*IDN?");
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_EQ(LastLog(), "设备未连接，请先连接设备");
}

}  // namespace
}  // namespace zvtest
