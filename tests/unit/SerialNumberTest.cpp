#include "platform/Gbk.h"
#include "production/UnitNumber.h"
#include "support/DialogFixture.h"

using namespace zv::res;

namespace zvtest {
namespace {

class SerialNumberTest : public DialogFixture {
 protected:
  // Model 1008 with complete fields, connected.
  void Ready(const std::string& middle = "1234", const std::string& unit = "567") {
    Connect();
    W().UserClick(1008);
    W().UserType(IDC_SERIAL_MIDDLE, middle);
    W().UserType(IDC_SERIAL_UNIT, unit);
    W().ResetContent(IDC_LOG);
  }
};

TEST_F(SerialNumberTest, WritesTheExactFrame) {
  Ready();
  ASSERT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  ASSERT_TRUE(W().UserClick(IDC_WRITE_SERIAL));
  Bytes expected = B("WRITEINFO ZV2002 09311234567 ");
  expected.insert(expected.end(), {0x0A, 0x00, 0xCC});
  ASSERT_EQ(expected.size(), 32u);
  EXPECT_EQ(peer->Frames(), std::vector<Bytes>{expected});
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号焼写成功"});
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "567") << "fields kept after a write";
}

TEST_F(SerialNumberTest, ModelRadiosSetCodeAndName) {
  const std::pair<int, std::pair<const char*, const char*>> models[] = {
      {1004, {"ZV4001", "0941"}}, {1005, {"ZV4002", "0942"}}, {1006, {"ZV4003", "0943"}},
      {1007, {"ZV2001", "0930"}}, {1008, {"ZV2002", "0931"}}, {1009, {"ZV2003", "0932"}},
  };
  for (auto& [id, m] : models) {
    ASSERT_TRUE(W().UserClick(id));
    EXPECT_EQ(dlg->ModelName(), m.first);
    EXPECT_EQ(W().Text(IDC_SERIAL_CODE), m.second);
    EXPECT_EQ(W().State(id).def->text, m.first) << "the label is the model name";
    EXPECT_TRUE(W().Checked(id));
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(SerialNumberTest, ReplyDecidesTheOutcome) {
  struct {
    std::optional<std::string> reply;
    std::vector<std::string> log;
  } cases[] = {
      {"R\n", {"序列号焼写成功"}},
      {"Rexecu error\n", {"设置失败，请重试"}},  // the instrument said no: not written
      {"Xexecu success\n", {"设置失败，请重试"}},
      {std::nullopt, {"仪器无应答，请检查连接", "设置失败，请重试"}},
  };
  Ready();
  for (auto& c : cases) {
    W().ResetContent(IDC_LOG);
    peer->Queue(c.reply);
    dlg->OnWriteSerialNumber();
    EXPECT_EQ(Log(), c.log) << c.reply.value_or("(silence)");
  }
  EXPECT_EQ(dlg->State().Value(), STATE_IDLE);
}

TEST_F(SerialNumberTest, RefusalsSendNothing) {
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  W().UserType(IDC_SERIAL_UNIT, "567");
  W().ResetContent(IDC_LOG);
  // Disconnected: the button is disabled, so call the handler itself.
  dlg->OnWriteSerialNumber();
  EXPECT_EQ(Log(), std::vector<std::string>{"设备未连接，请先连接设备"});

  // No model chosen yet: the code field is empty however complete the others are.
  Connect();
  W().UserClick(IDC_WRITE_SERIAL);
  W().UserClick(1008);
  W().UserType(IDC_SERIAL_UNIT, "5678");
  dlg->OnWriteSerialNumber();
  EXPECT_EQ(Log(), std::vector<std::string>(2, "序列号格式错误，请重新检查序列号"));
  EXPECT_TRUE(peer->Frames().empty());
}

TEST_F(SerialNumberTest, WriteAllowedDuringATransfer) {
  Ready();
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_FIRMWARE_DOWNLOAD}) {
    dlg->ForceState(state);
    dlg->OnWriteSerialNumber();
  }
  EXPECT_EQ(peer->Frames().size(), 2u);
}

TEST(UnitNumberTest, NextUnit) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "001"},     {"001", "002"},    {"5", "006"},           {"099", "100"},  {"999", "001"},
      {"1998", "999"}, {"abc", "001"},    {"-1", "001"},          {"-5", "-004"},  {" 12x", "013"},
      {"+7", "008"},   {"-1000", "-999"}, {"99999999999", "648"}, {"12 3", "013"},
  };
  for (auto [before, after] : cases) EXPECT_EQ(zv::NextUnitNumber(before), after) << '"' << before << '"';
}

TEST_F(SerialNumberTest, NextUnitGoesThroughTheChangeHandler) {
  Ready("1234", "999");
  W().SetFocus(IDC_SERIAL_MIDDLE);
  ASSERT_TRUE(W().UserClick(IDC_NEXT_UNIT));
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "001");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);

  W().SetText(IDC_SERIAL_UNIT, "-5");
  W().UserClick(IDC_NEXT_UNIT);
  EXPECT_EQ(W().Text(IDC_SERIAL_UNIT), "-004");
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << "four characters";
  EXPECT_TRUE(peer->Frames().empty());
  EXPECT_TRUE(Log().empty());
}

TEST_F(SerialNumberTest, UnitCompleteBeforeMiddleLogsOnceAndKeepsTheButton) {
  Connect();
  ASSERT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "enabled by the connect";
  for (const char* typed : {"5", "56", "567"}) W().UserType(IDC_SERIAL_UNIT, typed);
  EXPECT_EQ(Log(), std::vector<std::string>{"序列号格式错误"});
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << "disabled by the short entries before";

  // Now the middle field: the fourth character completes both.
  for (const char* typed : {"1", "12", "123"}) W().UserType(IDC_SERIAL_MIDDLE, typed);
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL));
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(SerialNumberTest, MiddleCompleteBeforeUnitMovesTheFocus) {
  Connect();
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  EXPECT_EQ(W().Focus(), IDC_SERIAL_UNIT);
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "keeps the state the connect gave it";
  EXPECT_TRUE(Log().empty());
  W().UserType(IDC_SERIAL_UNIT, "567");
  EXPECT_EQ(W().Focus(), IDC_WRITE_SERIAL);

  // Deleting a character of either field disables the button.
  for (int id : {IDC_SERIAL_MIDDLE, IDC_SERIAL_UNIT}) {
    std::string full = W().Text(id);
    W().UserType(id, full.substr(0, full.size() - 1));
    EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << id;
    W().UserType(id, full);
    EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << id;
  }
  // Another model leaves the button as it is.
  W().UserType(IDC_SERIAL_UNIT, "56");
  W().UserClick(1005);
  EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL));
  EXPECT_EQ(W().Text(IDC_SERIAL_CODE), "0942");
}

TEST_F(SerialNumberTest, CompletionDoesNothingOutsideTheIdleState) {
  Connect();
  W().UserType(IDC_SERIAL_UNIT, "56");  // disables the button
  W().UserType(IDC_SERIAL_MIDDLE, "1234");
  for (int state : {STATE_IMAGE_DOWNLOAD, STATE_FIRMWARE_DOWNLOAD, STATE_DISCONNECTED}) {
    dlg->ForceState(state);
    W().SetFocus(IDC_SERIAL_UNIT);
    W().UserType(IDC_SERIAL_UNIT, "567");
    W().UserType(IDC_SERIAL_MIDDLE, "1235");
    EXPECT_FALSE(W().Enabled(IDC_WRITE_SERIAL)) << state;
    EXPECT_EQ(W().Focus(), IDC_SERIAL_UNIT) << state;
    W().UserType(IDC_SERIAL_UNIT, "56");
  }
}

TEST_F(SerialNumberTest, LengthsCountGbkBytes) {
  if (zv::GbkLength("中文") != 4) GTEST_SKIP() << "GBK conversion not in this build";
  Ready("中文", "567");
  EXPECT_TRUE(W().Enabled(IDC_WRITE_SERIAL)) << "two characters, four GBK bytes";
  W().UserClick(IDC_WRITE_SERIAL);
  ASSERT_EQ(peer->Frames().size(), 1u);
  Bytes f = peer->Frames()[0];
  ASSERT_EQ(f.size(), 32u);
  EXPECT_EQ(Bytes(f.begin() + 21, f.begin() + 25), (Bytes{0xD6, 0xD0, 0xCE, 0xC4}));
  EXPECT_EQ(f[29], 0x0A);
  EXPECT_EQ(f[31], 0xCC);
}

}  // namespace
}  // namespace zvtest
