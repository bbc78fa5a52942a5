// The termios port against a real pseudo-terminal: the test holds the master
// side and plays the instrument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Port.h"
#include "platform/posix/TermiosPort.h"
#include "support/FakeSysfs.h"
#include "support/Pty.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Bytes a cooked terminal would mangle: LF, CR, XON, XOFF, ^C, ^Z, DEL, and
// the filler and high bytes of real frames.
Bytes TrickyFrame() {
  Bytes f = {0x3A, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0x1A, 0x7F, 0x00, 0xCC, 0xFF, 0x80, 0x04, 0x1C, 0x15, 0x17};
  for (std::uint8_t b = 0; f.size() < 64; b += 37) f.push_back(b);
  return f;
}

class TermiosPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    Start(MakeTermiosPort());
  }

  void Start(std::unique_ptr<Port> p) {
    port = std::move(p);
    ASSERT_EQ(port->Open(pty.slavePath()), OpenError::None) << port->LastError();
    ASSERT_TRUE(port->Configure(115200)) << port->LastError();
  }

  void MasterWrite(const Bytes& b) { ASSERT_EQ(::write(pty.master(), b.data(), b.size()), ssize_t(b.size())); }

  // What the port sent, up to n bytes, waiting at most 2 s.
  Bytes MasterRead(std::size_t n) {
    Bytes got;
    auto deadline = Clock::now() + 2s;
    while (got.size() < n && Clock::now() < deadline) {
      pollfd p{pty.master(), POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      std::uint8_t buf[256];
      ssize_t r = ::read(pty.master(), buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  // What the port reads, until n bytes or a non-Ok status.
  Bytes PortRead(std::size_t n, IoStatus& last) {
    Bytes got;
    auto deadline = Clock::now() + 2s;
    std::uint8_t buf[256];
    do {
      IoResult r = port->Read(buf, std::min(sizeof buf, n - got.size()), deadline);
      last = r.status;
      got.insert(got.end(), buf, buf + r.count);
    } while (last == IoStatus::Ok && got.size() < n);
    return got;
  }

  test::PtyPair pty;
  std::unique_ptr<Port> port;
};

// The timer is read once the port is configured (after the low-latency
// request that should have lowered it), from the sysfs of $ZV_SYSFS_ROOT.
TEST_F(TermiosPortTest, ReportsItsFtdiAdaptersTimerOnceConfigured) {
  EXPECT_EQ(port->Latency(), std::nullopt);  // a pseudo-terminal is no adapter

  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "zv-sysfs-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  zvtest::FakeSysfs sys(tmpl);
  const std::string name = fs::path(pty.slavePath()).filename().string();
  sys.AddUsbSerial(name, "0403", "6001", "16");
  const char* old = std::getenv("ZV_SYSFS_ROOT");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("ZV_SYSFS_ROOT", tmpl.c_str(), 1);

  port->Close();
  ASSERT_EQ(port->Open(pty.slavePath()), OpenError::None) << port->LastError();
  EXPECT_EQ(port->Latency(), std::nullopt);  // not before it is configured
  ASSERT_TRUE(port->Configure(115200)) << port->LastError();
  auto timer = port->Latency();
  EXPECT_TRUE(timer && timer->ms == 16 && timer->vendor == "0403" && timer->product == "6001");
  port->Close();
  EXPECT_EQ(port->Latency(), std::nullopt);

  saved ? ::setenv("ZV_SYSFS_ROOT", saved->c_str(), 1) : ::unsetenv("ZV_SYSFS_ROOT");
  fs::remove_all(tmpl);
}

TEST_F(TermiosPortTest, FrameTravelsUnchangedBothWays) {
  const Bytes frame = TrickyFrame();
  IoResult w = port->Write(frame.data(), frame.size(), Clock::now() + 2s);
  EXPECT_EQ(w.status, IoStatus::Ok);
  EXPECT_EQ(w.count, frame.size());
  EXPECT_EQ(MasterRead(frame.size()), frame);

  MasterWrite(frame);
  IoStatus last{};
  EXPECT_EQ(PortRead(frame.size(), last), frame);
  EXPECT_EQ(last, IoStatus::Ok);
}

TEST_F(TermiosPortTest, HeldPortIsBusyUntilClosed) {
  auto other = MakeTermiosPort();
  EXPECT_EQ(other->Open(pty.slavePath()), OpenError::Busy);
  EXPECT_FALSE(other->IsOpen());
  EXPECT_FALSE(other->LastError().empty());

  port->Close();
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(other->Open(pty.slavePath()), OpenError::None) << other->LastError();
}

// The lock alone would keep a second TermiosPort out; the terminal's own
// exclusive flag is what keeps out every other program that opens the line.
TEST_F(TermiosPortTest, ClaimsTheLineExclusivelyUntilClosed) {
  port->Close();
  // Opened before the claim, so it stays usable to look at the flag.
  UniqueFd watch(::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(watch);
  auto exclusive = [&] {
    int flag = -1;
    EXPECT_EQ(::ioctl(watch.Get(), TIOCGEXCL, &flag), 0);
    return flag;
  };
  EXPECT_EQ(exclusive(), 0);
  ASSERT_EQ(port->Open(pty.slavePath()), OpenError::None) << port->LastError();
  EXPECT_EQ(exclusive(), 1);
  port->Close();
  EXPECT_EQ(exclusive(), 0);
}

TEST_F(TermiosPortTest, OpenFailuresAreClassified) {
  struct Case {
    const char* path;
    OpenError want;
  };
  // A path that is no terminal is never configured, whatever it is.
  std::string file = ::testing::TempDir() + "zv-not-a-port.txt";
  std::ofstream(file) << "text\n";
  std::string folder = ::testing::TempDir();
  for (const Case& c :
       {Case{"/dev/zv-no-such-tty", OpenError::NoDevice}, Case{"/nonexistent-dir/ttyUSB0", OpenError::NoDevice},
        Case{"/dev/null", OpenError::NotATerminal}, Case{file.c_str(), OpenError::NotATerminal},
        Case{folder.c_str(), OpenError::NotATerminal}}) {
    auto p = MakeTermiosPort();
    EXPECT_EQ(p->Open(c.path), c.want) << c.path;
    EXPECT_FALSE(p->IsOpen()) << c.path;
    EXPECT_NE(p->LastError().find(c.path), std::string::npos) << p->LastError();
  }
}

TEST_F(TermiosPortTest, RefusesUnknownRateAndIoWhenClosed) {
  EXPECT_FALSE(port->Configure(12345));
  EXPECT_NE(port->LastError().find("12345"), std::string::npos);

  port->Close();
  std::uint8_t b = 0;
  EXPECT_FALSE(port->Configure(115200));
  EXPECT_EQ(port->Write(&b, 1, Clock::now() + 1s).status, IoStatus::Lost);
  EXPECT_EQ(port->Read(&b, 1, Clock::now() + 1s).status, IoStatus::Lost);
}

TEST_F(TermiosPortTest, ReadTimesOutAtDeadlineWithoutSpinning) {
  auto polls = std::make_shared<std::atomic<int>>(0);
  PortCalls calls;
  calls.poll = [polls](pollfd* f, nfds_t n, int ms) {
    ++*polls;
    return ::poll(f, n, ms);
  };
  port.reset();
  Start(MakeTermiosPortWith(calls));

  std::uint8_t buf[8];
  auto deadline = Clock::now() + 150ms;
  IoResult r = port->Read(buf, sizeof buf, deadline);
  EXPECT_EQ(r.status, IoStatus::Timeout);
  EXPECT_EQ(r.count, 0u);
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_LE(polls->load(), 3) << "the wait must sleep in poll(), not loop";
}

TEST_F(TermiosPortTest, InterruptedAndFullCallsAreRetried) {
  int pollEintr = 1, readEintr = 1, writeEagain = 1;
  PortCalls calls;
  calls.poll = [&](pollfd* f, nfds_t n, int ms) {
    if (pollEintr-- > 0) return errno = EINTR, -1;
    return ::poll(f, n, ms);
  };
  calls.read = [&](int fd, void* b, std::size_t n) -> ssize_t {
    if (readEintr-- > 0) return errno = EINTR, -1;
    return ::read(fd, b, n);
  };
  calls.write = [&](int fd, const void* b, std::size_t n) -> ssize_t {
    if (writeEagain-- > 0) return errno = EAGAIN, -1;
    return ::write(fd, b, n);
  };
  port.reset();
  Start(MakeTermiosPortWith(calls));

  const Bytes frame = TrickyFrame();
  IoResult w = port->Write(frame.data(), frame.size(), Clock::now() + 2s);
  EXPECT_EQ(w.status, IoStatus::Ok);
  EXPECT_EQ(MasterRead(frame.size()), frame);

  MasterWrite(frame);
  IoStatus last{};
  EXPECT_EQ(PortRead(frame.size(), last), frame);
  EXPECT_LT(pollEintr, 0);
  EXPECT_LT(readEintr, 0);
  EXPECT_LT(writeEagain, 0);
}

TEST_F(TermiosPortTest, WriteToFullLineTimesOutWithCountSoFar) {
  // Nobody reads the master side, so the driver's buffers fill up.
  Bytes big(8 << 20, 0x55);
  auto deadline = Clock::now() + 200ms;
  IoResult w = port->Write(big.data(), big.size(), deadline);
  EXPECT_EQ(w.status, IoStatus::Timeout);
  EXPECT_GT(w.count, 0u);
  EXPECT_LT(w.count, big.size());
  EXPECT_GE(Clock::now(), deadline);
}

TEST_F(TermiosPortTest, OtherSideClosingIsLost) {
  // Waiting bytes are no hang-up, and the look consumes nothing.
  MasterWrite({'R'});
  EXPECT_FALSE(port->HungUp());
  pty.CloseMaster();
  EXPECT_TRUE(port->HungUp()) << "an idle port notices at once";
  std::uint8_t buf[8] = {};
  auto deadline = Clock::now() + 5s;
  EXPECT_EQ(port->Read(buf, sizeof buf, deadline).status, IoStatus::Lost);
  EXPECT_LT(Clock::now(), deadline) << "a hang-up must not wait for the deadline";
  EXPECT_FALSE(port->LastError().empty());
  EXPECT_EQ(port->Write(buf, sizeof buf, deadline).status, IoStatus::Lost);
}

// Some drivers report a pulled adapter by the hang-up bit alone, with no
// readable or error bit beside it: the wait ends on it at once.
TEST_F(TermiosPortTest, AHangUpReportedAloneIsLost) {
  auto polls = std::make_shared<std::atomic<int>>(0);
  PortCalls calls;
  calls.poll = [polls](pollfd* f, nfds_t n, int ms) {
    // A wait that does not end on the bit would spin on it: past a few
    // wake-ups the line goes quiet instead, so such a wait runs to its
    // deadline rather than forever.
    if (++*polls > 20) return ::poll(nullptr, 0, ms);
    const int r = ::poll(f, n, ms);
    if (r > 0 && (f[0].revents & POLLHUP)) f[0].revents = POLLHUP;
    return r;
  };
  port.reset();
  Start(MakeTermiosPortWith(calls));
  pty.CloseMaster();
  std::uint8_t buf[8] = {};
  const auto deadline = Clock::now() + 2s;
  EXPECT_EQ(port->Read(buf, sizeof buf, deadline).status, IoStatus::Lost);
  EXPECT_LT(Clock::now(), deadline) << "a hang-up must not wait for the deadline";
}

TEST_F(TermiosPortTest, PurgeInputDropsQueuedBytes) {
  MasterWrite({'X', 'a', 'b', 'c'});  // one write: all four arrive together
  std::uint8_t b = 0;
  ASSERT_EQ(port->Read(&b, 1, Clock::now() + 2s).status, IoStatus::Ok);
  ASSERT_EQ(b, 'X');

  port->PurgeInput();
  MasterWrite({'Y'});
  ASSERT_EQ(port->Read(&b, 1, Clock::now() + 2s).status, IoStatus::Ok);
  EXPECT_EQ(b, 'Y') << "bytes queued before the purge were read";
}

}  // namespace
}  // namespace zv
