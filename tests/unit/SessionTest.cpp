// One instrument's operations without a window: the waits they use, whole
// transfers run on the caller's thread, and sessions side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "session/Session.h"
#include "support/ScriptedPeer.h"

namespace zvtest {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// A port that answers nothing and records how long each read was allowed
// to wait: the time-outs show without being waited for.
class WaitRecordingPort : public zv::Port {
 public:
  struct Log {
    std::mutex mu;
    std::vector<Ms> waits;
    std::vector<std::string> written;
  };
  explicit WaitRecordingPort(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  zv::OpenError Open(const std::string&) override { return zv::OpenError::None; }
  bool Configure(std::uint32_t) override { return true; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  zv::IoResult Write(const std::uint8_t* data, std::size_t n, zv::Clock::time_point) override {
    std::lock_guard l(log_->mu);
    std::string text(data, data + n);
    log_->written.push_back(text.substr(0, text.find_first_of("\n\x05")));
    return {zv::IoStatus::Ok, n};
  }
  zv::IoResult Read(std::uint8_t*, std::size_t, zv::Clock::time_point deadline) override {
    std::lock_guard l(log_->mu);
    log_->waits.push_back(std::chrono::ceil<Ms>(deadline - zv::Clock::now()));
    return {zv::IoStatus::Timeout, 0};
  }
  void PurgeInput() override {}
  void PurgeAll() override {}
  std::string LastError() const override { return {}; }

 private:
  std::shared_ptr<Log> log_;
};

// The product's waits, as the window's session gets them by default: 5 s
// for a reply, 30 s for a transfer's opening command (a flash erase), 1 s
// for a reply owed after ":STOP".
TEST(SessionTimeouts, TheProductWaitsFiveSecondsThirtyForAnOpeningAndOneForAnOwedReply) {
  auto log = std::make_shared<WaitRecordingPort::Log>();
  zv::Session session(zv::LinkSetup{[log] { return std::make_unique<WaitRecordingPort>(log); }});
  ASSERT_EQ(session.Link().Open("/dev/ttyREC"), zv::OpenError::None);
  auto near = [](Ms got, Ms want) { return got <= want && got > want - 200ms; };

  EXPECT_EQ(session.SendOutputState("CH1", "ON"), zv::Outcome::NoReply);
  EXPECT_EQ(session.OpenTransfer(zv::TransferKind::Firmware), zv::Outcome::NoReply);
  EXPECT_EQ(session.SendDisplayMode("WAVE"), zv::Outcome::NoReply);

  std::lock_guard l(log->mu);
  ASSERT_EQ(log->waits.size(), 4u);
  EXPECT_PRED2(near, log->waits[0], 5000ms) << "reply";
  EXPECT_PRED2(near, log->waits[1], 30000ms) << "opening command";
  EXPECT_PRED2(near, log->waits[2], 1000ms) << "the reply owed for :STOP";
  EXPECT_PRED2(near, log->waits[3], 5000ms) << "reply";
  EXPECT_EQ(log->written, (std::vector<std::string>{":OUTPut:STATe CH1,ON", ":UPDATE ", ":STOP ", ":DISP:MODE WAVE"}));
}

TEST(SessionTimeouts, ALinkTakesItsTimeoutsAsAValue) {
  auto log = std::make_shared<WaitRecordingPort::Log>();
  zv::PortLink link([log] { return std::make_unique<WaitRecordingPort>(log); }, zv::LinkTimeouts{40ms, 90ms, 20ms});
  ASSERT_EQ(link.Open("/dev/ttyREC"), zv::OpenError::None);
  char reply[16];
  link.Exchange(zv::BuildFrame(zv::FrameKind::Update), reply, sizeof reply, zv::Wait::Opening);
  link.Send(zv::BuildFrame(zv::FrameKind::Stop), true);
  link.Exchange(zv::BuildFrame(zv::FrameKind::Connect), reply, sizeof reply);
  std::lock_guard l(log->mu);
  ASSERT_EQ(log->waits.size(), 3u);
  EXPECT_LE(log->waits[0], 90ms);
  EXPECT_GT(log->waits[0], 40ms);
  EXPECT_LE(log->waits[1], 20ms);
  EXPECT_LE(log->waits[2], 40ms);
  EXPECT_GT(log->waits[2], 20ms);
}

// A handshake that fails gives the port back: the next connect, or another
// program, must find it free.
TEST(SessionConnect, AFailedHandshakeClosesThePort) {
  struct Case {
    const char* what;
    ScriptedPeer::Answer answer;
    zv::Outcome outcome;
  } cases[] = {
      {"silent", {std::nullopt}, zv::Outcome::NoReply},
      {"wrong answer", {std::string("Xexecu error\n")}, zv::Outcome::Refused},
      {"hang-up", {std::nullopt, true}, zv::Outcome::PortLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto peer = std::make_shared<ScriptedPeer>();
    peer->SetRule([&](const Bytes&) { return c.answer; });
    zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer)});
    EXPECT_EQ(s.Connect("/dev/ttyA").outcome, c.outcome);
    EXPECT_FALSE(peer->Open());
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(peer->Texts(), std::vector<std::string>{":CONNECT "});
  }
}

Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + seed);
  return b;
}

// The payload the instrument received, from its data frames.
Bytes Received(const ScriptedPeer& peer) {
  Bytes out;
  for (const Bytes& f : peer.Frames())
    if (f.size() == 64 && f[0] == ':' && f[63] == '\n' && S(f).rfind(":END", 0) != 0 && S(f).rfind(":UPDATE", 0) != 0 &&
        S(f).rfind(":STOP", 0) != 0 && S(f).rfind(":SETFUNC", 0) != 0)
      out.insert(out.end(), f.begin() + 1, f.begin() + 63);
  return out;
}

class Counting : public zv::TransferObserver {
 public:
  void Progress(std::size_t sent, std::size_t total) override {
    ++progress;
    lastSent = sent;
    lastTotal = total;
  }
  void Ended(const zv::TransferResult& r) override {
    ++ended;
    result = r;
  }
  int progress = 0, ended = 0;
  std::size_t lastSent = 0, lastTotal = 0;
  zv::TransferResult result;
};

TEST(SessionTransfer, RunsAWholeUpgradeOnTheCallersThread) {
  auto peer = std::make_shared<ScriptedPeer>();
  zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer)});
  ASSERT_EQ(s.Connect("/dev/ttyA").outcome, zv::Outcome::Success);
  peer->ClearFrames();
  Bytes image = Pattern(130, 1);
  Counting seen;
  zv::TransferResult r = s.Run(zv::TransferKind::Firmware, image, &seen);
  EXPECT_EQ(r.outcome, zv::Outcome::Success);
  EXPECT_EQ(r.stage, zv::TransferStage::End);
  EXPECT_EQ(r.sent, 186u);
  EXPECT_EQ(seen.progress, 3);
  EXPECT_EQ(seen.ended, 1);
  EXPECT_EQ(seen.lastTotal, 130u);
  auto texts = peer->Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts.front(), ":UPDATE ");
  EXPECT_EQ(texts.back(), ":END");
  Bytes got = Received(*peer);
  got.resize(130);
  EXPECT_EQ(got, image);
}

TEST(SessionTransfer, AnUnansweredOpeningIsStoppedAndEndsThere) {
  auto peer = std::make_shared<ScriptedPeer>();
  zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer)});
  ASSERT_EQ(s.Connect("/dev/ttyA").outcome, zv::Outcome::Success);
  peer->ClearFrames();
  peer->Queue(std::nullopt);
  Counting seen;
  zv::TransferResult r = s.Run(zv::TransferKind::Picture, Pattern(192000, 0), &seen);
  EXPECT_EQ(r.outcome, zv::Outcome::NoReply);
  EXPECT_EQ(r.stage, zv::TransferStage::Opening);
  EXPECT_EQ(seen.ended, 1);
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":DOWNLOADDEFAULT", ":STOP "}));
}

// Two instruments at once, each on its own thread with its own port: each
// receives its own image, and a cancel on one does not touch the other.
TEST(SessionTransfer, TwoSessionsTransferAtTheSameTimeWithoutSharingState) {
  auto peerA = std::make_shared<ScriptedPeer>();
  auto peerB = std::make_shared<ScriptedPeer>();
  zv::Session a(zv::LinkSetup{ScriptedPeer::Factory(peerA)});
  zv::Session b(zv::LinkSetup{ScriptedPeer::Factory(peerB)});
  ASSERT_EQ(a.Connect("/dev/ttyA").outcome, zv::Outcome::Success);
  ASSERT_EQ(b.Connect("/dev/ttyB").outcome, zv::Outcome::Success);
  peerA->ClearFrames();
  peerB->ClearFrames();

  // B's instrument holds its reply to the tenth data frame (the eleventh
  // frame after the opening command) until the test has cancelled B; A
  // runs to its end meanwhile.
  ScriptedPeer* pb = peerB.get();
  int framesB = 0;
  peerB->SetRule([pb, &framesB](const Bytes& f) {
    if (++framesB == 11) pb->Hold();
    return ScriptedPeer::DefaultRule(f);
  });
  Bytes imageA = Pattern(62 * 400 + 5, 3), imageB = Pattern(62 * 300, 7);
  Counting seenA, seenB;
  zv::TransferResult ra, rb;
  std::thread ta([&] { ra = a.Run(zv::TransferKind::Firmware, imageA, &seenA); });
  std::thread tb([&] { rb = b.Run(zv::TransferKind::Picture, imageB, &seenB); });
  ASSERT_TRUE(peerB->WaitFrames(11));
  // The cancel ends B's wait for its reply at once: it never waits for the
  // held reply, and never for the lock that the exchange holds.
  b.Cancel();
  EXPECT_TRUE(b.StopRequested());
  EXPECT_FALSE(a.StopRequested());
  tb.join();
  peerB->Release();
  ta.join();

  EXPECT_EQ(ra.outcome, zv::Outcome::Success);
  EXPECT_EQ(a.Sent(), 62u * 401);
  EXPECT_EQ(a.Total(), imageA.size());
  Bytes gotA = Received(*peerA);
  gotA.resize(imageA.size());
  EXPECT_EQ(gotA, imageA);
  EXPECT_EQ(peerA->Texts().back(), ":END");

  EXPECT_EQ(rb.outcome, zv::Outcome::Cancelled);
  EXPECT_EQ(b.Total(), imageB.size());
  EXPECT_EQ(seenB.progress, 9) << "the tenth frame was never acknowledged";
  EXPECT_EQ(peerB->Texts().back(), ":STOP ") << "no :END, no :SETFUNC 1 after a cancel";
  EXPECT_EQ(Received(*peerB), Bytes(imageB.begin(), imageB.begin() + 62 * 10));
}

}  // namespace
}  // namespace zvtest

namespace zvtest {
namespace {

// "Rexecu error" is the instrument saying no. It is never taken for
// acceptance: a refused opening sends no data frame, a refused serial
// number is not reported written, a refused console line is a refusal
// that still shows its text.
TEST(SessionReplies, RexecuErrorIsARefusalWhereverItComes) {
  struct Case {
    const char* what;
    std::function<zv::Outcome(zv::Session&)> run;
    std::vector<std::string> frames;  // after the handshake
  };
  const Bytes image = Pattern(62 * 3, 5);
  const Case cases[] = {
      {"WRITEINFO",
       [](zv::Session& s) { return s.WriteInfo("ZV2002", "09311234001"); },
       {"WRITEINFO ZV2002 09311234001 "}},
      {":UPDATE", [&](zv::Session& s) { return s.Run(zv::TransferKind::Firmware, image).outcome; }, {":UPDATE "}},
      {":DOWNLOADDEFAULT",
       [&](zv::Session& s) { return s.Run(zv::TransferKind::Picture, image).outcome; },
       {":DOWNLOADDEFAULT"}},
      {"console",
       [](zv::Session& s) {
         zv::TextResult r = s.Console("*IDN?");
         EXPECT_EQ(r.reply, "Rexecu error\n");
         return r.outcome;
       },
       {"*IDN?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto peer = std::make_shared<ScriptedPeer>();
    zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer)});
    ASSERT_EQ(s.Connect("/dev/ttyA").outcome, zv::Outcome::Success);
    peer->ClearFrames();
    peer->Queue(std::string("Rexecu error\n"));
    EXPECT_EQ(c.run(s), zv::Outcome::Refused);
    EXPECT_EQ(peer->Texts(), c.frames);
  }
}

// A cancel ends the 30-second wait for the opening command's reply at once
// (here the wait is 3 s: a cancel that did not wake it would end NoReply),
// and ":STOP" follows, since the instrument may be in its download mode.
TEST(SessionTransfer, ACancelEndsTheOpeningWaitAndStopsTheInstrument) {
  auto peer = std::make_shared<ScriptedPeer>();
  zv::LinkTimeouts t;
  t.opening = std::chrono::milliseconds(3000);
  zv::Session s(zv::LinkSetup{ScriptedPeer::Factory(peer), t});
  ASSERT_EQ(s.Connect("/dev/ttyA").outcome, zv::Outcome::Success);
  peer->ClearFrames();
  peer->Hold();
  zv::TransferResult r;
  std::thread run([&] { r = s.Run(zv::TransferKind::Firmware, Pattern(62 * 4, 1)); });
  ASSERT_TRUE(peer->WaitFrames(1));
  s.Cancel();
  run.join();
  EXPECT_EQ(r.outcome, zv::Outcome::Cancelled);
  EXPECT_EQ(r.stage, zv::TransferStage::Opening);
  EXPECT_EQ(peer->Texts(), (std::vector<std::string>{":UPDATE ", ":STOP "}));
  // Nothing else goes out until the session is resumed; the release does.
  EXPECT_EQ(s.Console("*IDN?").outcome, zv::Outcome::Cancelled);
  EXPECT_EQ(s.Disconnect(), zv::Outcome::Success);
  EXPECT_EQ(peer->Texts().back(), ":SYSTEM:LOCAL ");
}

}  // namespace
}  // namespace zvtest
