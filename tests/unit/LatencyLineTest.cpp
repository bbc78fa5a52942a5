// What an FTDI adapter's latency timer costs, told once when connecting:
// the line after the success line, only for a timer above 2 ms.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/Session.h"
#include "support/ScriptedPeer.h"
#include "texts/OutcomeText.h"

namespace {

using zvtest::ScriptedPeer;
using Lines = std::vector<std::string>;

const std::string kSlow16 =
    "USB串口适配器 0403:6001 的延迟定时器为16毫秒，512K程序下载约多用135秒，可用 zvtool ports --set-latency 1 "
    "改为1毫秒";

TEST(LatencyLine, FollowsTheSuccessLineOnlyAboveTwoMilliseconds) {
  struct Case {
    std::optional<zv::AdapterLatency> latency;
    Lines want;
  };
  const Case cases[] = {
      {zv::AdapterLatency{"0403", "6001", 16}, {"串口打开成功", kSlow16}},
      {zv::AdapterLatency{"0403", "6015", 3},
       {"串口打开成功",
        "USB串口适配器 0403:6015 的延迟定时器为3毫秒，512K程序下载约多用25秒，可用 zvtool ports --set-latency 1 "
        "改为1毫秒"}},
      {zv::AdapterLatency{"0403", "6001", 2}, {"串口打开成功"}},
      {zv::AdapterLatency{"0403", "6001", 1}, {"串口打开成功"}},
      {std::nullopt, {"串口打开成功"}},
  };
  for (const Case& c : cases) {
    zv::ConnectResult r{zv::Outcome::Success, zv::OpenError::None, c.latency};
    EXPECT_EQ(zv::text::ConnectLines(r), c.want) << (c.latency ? c.latency->ms : -1);
  }
}

// Through a session: the port's report reaches the lines once per connect,
// and a connect that failed says nothing of the adapter.
TEST(LatencyLine, ASessionConnectCarriesThePortsTimer) {
  auto peer = std::make_shared<ScriptedPeer>();
  peer->latency = zv::AdapterLatency{"0403", "6001", 16};
  zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer)});
  EXPECT_EQ(zv::text::ConnectLines(s.Connect("/dev/ttyUSB0")), (Lines{"串口打开成功", kSlow16}));
  s.Close();

  peer->Queue(std::nullopt);  // the handshake goes unanswered
  EXPECT_EQ(zv::text::ConnectLines(s.Connect("/dev/ttyUSB0")), Lines{"仪器无应答，请检查连接"});

  peer->latency = zv::AdapterLatency{"0403", "6001", 1};
  EXPECT_EQ(zv::text::ConnectLines(s.Connect("/dev/ttyUSB0")), Lines{"串口打开成功"});
}

}  // namespace
