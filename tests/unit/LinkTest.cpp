// Frames on the wire and the reading of reply lines.
#include <gtest/gtest.h>

#include "link/Frames.h"
#include "link/Link.h"
#include "support/ScriptedPeer.h"

namespace zvtest {
namespace {

// Joins the parts in order, so an expected frame can be spelled as text, terminator, filler and
// closing byte.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Fill(std::size_t n, std::uint8_t b) { return Bytes(n, b); }

// Disconnect, Stop, End and SetFunc are filled out to 64 bytes, while Connect, Update and
// DownloadDefault go out at their own shorter length. The filler differs: 0xCC after a zero byte
// in Disconnect and Stop, zeros in End and SetFunc. Stop, for example, is 7 characters, one zero,
// 55 filler bytes and a newline.
TEST(Frames, FixedFramesByteForByte) {
  using zv::FrameKind;
  struct Row {
    FrameKind kind;
    Bytes expected;
  } rows[] = {
      {FrameKind::Connect, {0x3A, 0x43, 0x4F, 0x4E, 0x4E, 0x45, 0x43, 0x54, 0x20, 0x0A}},
      {FrameKind::Disconnect, Cat({B(":SYSTEM:LOCAL \n"), {0x00}, Fill(48, 0xCC)})},
      {FrameKind::Update, Cat({B(":UPDATE \n"), {0x00}})},
      {FrameKind::DownloadDefault, B(":DOWNLOADDEFAULT\n")},
      {FrameKind::Stop, Cat({B(":STOP \n"), {0x00}, Fill(55, 0xCC), {0x0A}})},
      {FrameKind::End, Cat({B(":END\n"), Fill(58, 0x00), {0x0A}})},
      {FrameKind::SetFunc, Cat({B(":SETFUNC 1\n"), Fill(52, 0x00), {0x0A}})},
  };
  for (const Row& r : rows) EXPECT_EQ(zv::BuildFrame(r.kind), r.expected) << static_cast<int>(r.kind);
}

// Format overwrites only the front of the 64-byte buffer. XY and its 0x05 0x00 take bytes 0 to 3,
// so EFGH and the first command's 0x05 0x00 stay at 4 to 9, ahead of the 0xCC filler.
TEST(Frames, SecondCommandKeepsTailOfLongerFirst) {
  zv::FrameBuffer buf(zv::FrameKind::TestCommand);
  buf.Format("ABCDEFGH");
  buf.Format("XY");
  Bytes expected = Cat({B("XY"), {0x05, 0x00}, B("EFGH"), {0x05, 0x00}, Fill(54, 0xCC)});
  EXPECT_EQ(buf.Vector(), expected);
}

// A data frame is a colon, 62 payload bytes and a newline. Index i + 1 holds data[62 + i] here, so
// the last input byte, 100, lands at index 38 and the 24 places from 39 to 62 must be zero.
TEST(Frames, DataFramePadsPastTheEnd) {
  Bytes data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  auto second = zv::BuildDataFrame(data, 62);
  EXPECT_EQ(second[0], ':');
  EXPECT_EQ(second[1], 63);
  EXPECT_EQ(second[38], 100);
  for (int i = 39; i < 63; ++i) EXPECT_EQ(second[i], 0) << i;
  EXPECT_EQ(second[63], 0x0A);
}

class ReplyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(link.Open("/dev/ttyTEST"), zv::OpenError::None); }
  zv::Reply Ask(char* reply, std::size_t size) {
    return link.Exchange(zv::BuildFrame(zv::FrameKind::Connect), reply, size);
  }
  // Must stay declared before link, whose initializer passes peer to the factory: members are
  // built in declaration order.
  std::shared_ptr<ScriptedPeer> peer = std::make_shared<ScriptedPeer>();
  zv::PortLink link{ScriptedPeer::Factory(peer)};
};

TEST_F(ReplyTest, StoresTheLineAsReceived) {
  peer->Queue(std::string("Rok\r\n"));
  char reply[64];
  ASSERT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
  EXPECT_EQ(std::string(reply), "Rok\r\n");
}

TEST_F(ReplyTest, BadLineIsConsumedAndTheNextExchangeStartsClean) {
  peer->Queue(std::string("Xabc\n"));
  peer->Queue(std::string("Rexecu success\n"));
  char reply[64];
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::NotR);
  // A line without the leading R leaves an empty string, so a caller cannot mistake its text for a
  // reply.
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
  EXPECT_STREQ(reply, "Rexecu success\n");
}

// Ten bytes hold R, eight x and the terminator. The other 192 x and the newline must still be read
// off, or the second exchange would start on them instead of ROK.
TEST_F(ReplyTest, OverlongLineIsCutAtTheBufferAndConsumed) {
  peer->Queue("R" + std::string(200, 'x') + "\n");
  peer->Queue(std::string("ROK\n"));
  char reply[10];
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
  EXPECT_EQ(std::string(reply), "Rxxxxxxxx");
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
  EXPECT_STREQ(reply, "ROK\n");
}

TEST_F(ReplyTest, SilenceAndHangUpAreToldApart) {
  peer->Queue(std::nullopt);
  char reply[64];
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::Timeout);
  EXPECT_EQ(reply[0], 0);
  peer->SetRule([](const Bytes&) { return ScriptedPeer::Answer{std::nullopt, true}; });
  EXPECT_EQ(Ask(reply, sizeof reply), zv::Reply::Lost);
}

TEST_F(ReplyTest, StaleInputIsDroppedBeforeACommand) {
  peer->Inject("Rstale\n");
  peer->Queue(std::string("Rfresh\n"));
  char reply[64];
  ASSERT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
  EXPECT_STREQ(reply, "Rfresh\n");
}

// The instrument answers ":STOP" and ":SETFUNC 1" although nobody waits for
// it; a reply still on its way must not be taken for the next command's.
TEST_F(ReplyTest, AnOwedReplyIsReadAndDroppedBeforeTheNextWrite) {
  // Each pass writes three frames, the owing one and two connects, which gives the six counted at
  // the end.
  for (zv::FrameKind owing : {zv::FrameKind::Stop, zv::FrameKind::SetFunc}) {
    peer->SetRule([](const Bytes& f) {
      if (f.size() == 64 && (S(f).rfind(":STOP", 0) == 0 || S(f).rfind(":SETFUNC", 0) == 0))
        return ScriptedPeer::Answer{std::string("Rexecu success\n"), false, true};
      return ScriptedPeer::Answer{std::string("Rmeasured\n")};
    });
    ASSERT_EQ(link.Send(zv::BuildFrame(owing), true), zv::Reply::Ok);
    char reply[64];
    ASSERT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
    EXPECT_STREQ(reply, "Rmeasured\n") << static_cast<int>(owing);
    // Only one line is owed, so this second exchange must keep its answer; a link that went on
    // dropping would lose it.
    ASSERT_EQ(Ask(reply, sizeof reply), zv::Reply::Ok);
    EXPECT_STREQ(reply, "Rmeasured\n") << "one late line only";
  }
  // What goes on the wire is unchanged: no extra frame is written.
  EXPECT_EQ(peer->Frames().size(), 6u);
}

// Both judges compare a fixed beginning: text after it is ignored, but one missing letter or an
// empty string fails.
TEST(ReplyJudges, Prefixes) {
  EXPECT_TRUE(zv::IsSuccessReply("Rexecu success and more"));
  EXPECT_FALSE(zv::IsSuccessReply("Rexecu succes\n"));
  EXPECT_TRUE(zv::IsErrorReply("Rexecu error\n"));
  EXPECT_FALSE(zv::IsErrorReply(""));
}

}  // namespace
}  // namespace zvtest
