// Every termios, ioctl and lock call of the program lives here.
#include "platform/posix/TermiosPort.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include "platform/LatencyTimer.h"
#include "platform/posix/UniqueFd.h"

namespace zv {
namespace {

std::string ErrnoText(const std::string& what, int err) {
  return what + ": " + std::error_code(err, std::generic_category()).message();
}

OpenError ClassifyOpenErrno(int err) {
  switch (err) {
    case EBUSY:
    case EWOULDBLOCK:  // flock: another program holds the lock
      return OpenError::Busy;
    case EACCES:
    case EPERM: return OpenError::Permission;
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenError::NoDevice;
    case EISDIR:
    case ENOTTY: return OpenError::NotATerminal;
    default: return OpenError::Other;
  }
}

bool SpeedFor(std::uint32_t baud, speed_t& speed) {
  static constexpr std::pair<std::uint32_t, speed_t> kRates[] = {
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
#if defined(B460800)
    {460800, B460800},
#endif
#if defined(B921600)
    {921600, B921600},
#endif
  };
  for (const auto& [rate, code] : kRates) {
    if (rate == baud) {
      speed = code;
      return true;
    }
  }
  return false;
}

// poll() takes whole milliseconds; round up so that a wait never ends just
// short of the deadline and turns into a string of zero-time polls.
int MillisecondsUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

class TermiosPort final : public Port {
 public:
  explicit TermiosPort(PortCalls calls) : sys_(std::move(calls)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~TermiosPort() override { Close(); }

  OpenError Open(const std::string& path) override {
    Close();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return Fail("open " + path, errno);
    if (!::isatty(fd.Get())) {
      lastError_ = "open " + path + ": not a terminal";
      return OpenError::NotATerminal;
    }

    // Claim the port the way serial terminals do, so two programs never
    // share one line. The lock comes first: should it fail, the terminal's
    // exclusive flag still belongs to whoever holds the port.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return Fail("lock " + path, errno);
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
      int err = errno;
      ::flock(fd.Get(), LOCK_UN);
      return Fail("claim " + path, err);
    }
    fd_ = std::move(fd);
    path_ = path;
    lastError_.clear();
    return OpenError::None;
  }

  bool Configure(std::uint32_t baud) override {
    if (!fd_) return Refuse("configure: port not open");
    speed_t speed{};
    if (!SpeedFor(baud, speed)) return Refuse("configure: unsupported baud rate " + std::to_string(baud));

    termios tio{};
    if (::tcgetattr(fd_.Get(), &tio) != 0) return Refuse(ErrnoText("tcgetattr", errno));

    // Turn off all fancy termios tricks, give us a raw channel: every byte
    // of a frame (0x0A, 0x0D, 0x11, 0x13, 0xCC …) must pass untouched.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    // No software flow control: the instrument never sends XON/XOFF, and the
    // data frames carry arbitrary bytes.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);

    // 8 data bits, no parity, 1 stop bit; ignore modem status lines, enable
    // the receiver; no RTS/CTS handshake.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
#if defined(CRTSCTS)
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif

    // read() returns at once with whatever is there; waiting is poll()'s job.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
      return Refuse(ErrnoText("cfsetspeed", errno));
    }
    if (::tcsetattr(fd_.Get(), TCSANOW, &tio) != 0) return Refuse(ErrnoText("tcsetattr", errno));

    // Hold DTR and RTS off, as the instrument expects. A pseudo-terminal has
    // no modem lines and refuses: nothing to drop then.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_.Get(), TIOCMBIC, &lines);

#if defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    // A USB adapter otherwise holds received bytes for its latency timer
    // (16 ms), which costs more than the line itself in stop-and-wait
    // transfers. Drivers without the setting keep their default.
    serial_struct ss{};
    if (::ioctl(fd_.Get(), TIOCGSERIAL, &ss) == 0) {
      ss.flags |= ASYNC_LOW_LATENCY;
      (void)::ioctl(fd_.Get(), TIOCSSERIAL, &ss);
    }
#endif
    // Whether that took: the FTDI driver turns the request into a 1 ms
    // timer, others keep what was set for the adapter.
    latency_ = ReadLatencyTimer(path_);
    return true;
  }

  std::optional<AdapterLatency> Latency() const override { return latency_; }

  bool IsOpen() const override { return static_cast<bool>(fd_); }

  void Close() override {
    if (!fd_) return;
    // Clear the exclusive flag as well: a pseudo-terminal whose other side
    // stays open keeps it after our close, and it would refuse the next open.
    (void)::ioctl(fd_.Get(), TIOCNXCL);
    (void)::flock(fd_.Get(), LOCK_UN);
    fd_.Reset();
    latency_.reset();
  }

  IoResult Write(const std::uint8_t* data, std::size_t n, Clock::time_point deadline) override {
    if (!fd_) return Lost(0, "write: port not open");
    std::size_t done = 0;
    while (done < n) {
      ssize_t put = sys_.write(fd_.Get(), data + done, n - done);
      if (put > 0) {
        done += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0) {
        int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return Lost(done, ErrnoText("write", err));
      }
      // The driver's buffer is full: wait until it takes more.
      switch (Wait(POLLOUT, deadline, "write")) {
        case Ready::kYes: break;
        case Ready::kTimeout: return {IoStatus::Timeout, done};
        case Ready::kGone: return {IoStatus::Lost, done};
        case Ready::kInterrupted: return {IoStatus::Interrupted, done};
      }
    }
    return {IoStatus::Ok, done};
  }

  IoResult Read(std::uint8_t* buf, std::size_t n, Clock::time_point deadline) override {
    if (!fd_) return Lost(0, "read: port not open");
    if (n == 0) return {IoStatus::Ok, 0};
    for (;;) {
      // Poll before reading: with VMIN=0 and VTIME=0 an empty line reads as
      // 0 bytes, which only after a readiness report means "device gone".
      switch (Wait(POLLIN, deadline, "read")) {
        case Ready::kYes: break;
        case Ready::kTimeout: return {IoStatus::Timeout, 0};
        case Ready::kGone: return {IoStatus::Lost, 0};
        case Ready::kInterrupted: return {IoStatus::Interrupted, 0};
      }
      ssize_t got = sys_.read(fd_.Get(), buf, n);
      if (got > 0) return {IoStatus::Ok, static_cast<std::size_t>(got)};
      if (got == 0) return Lost(0, "read: end of file (device unplugged?)");
      int err = errno;
      if (err == EINTR || err == EAGAIN || err == EWOULDBLOCK) continue;
      return Lost(0, ErrnoText("read", err));
    }
  }

  void PurgeInput() override {
    // Asked before every command; the input is nearly always empty, and a
    // look at the queue costs less than a flush on that hot path.
    int queued = 0;
    if (fd_ && (::ioctl(fd_.Get(), FIONREAD, &queued) != 0 || queued > 0)) ::tcflush(fd_.Get(), TCIFLUSH);
  }

  void PurgeAll() override {
    if (fd_) ::tcflush(fd_.Get(), TCIOFLUSH);
  }

  std::string LastError() const override { return lastError_; }

  bool HungUp() override {
    if (!fd_) return false;
    // POLLIN only asks: the hang-up and error bits come whatever is asked.
    pollfd p{fd_.Get(), POLLIN, 0};
    int r;
    do r = sys_.poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // The event counter stays non-zero until cleared, so every poll that
  // follows wakes at once too.
  void Interrupt() override {
    const std::uint64_t one = 1;
    if (wake_) (void)!::write(wake_.Get(), &one, sizeof one);
  }

  void ClearInterrupt() override {
    std::uint64_t count;
    if (wake_) (void)!::read(wake_.Get(), &count, sizeof count);
  }

 private:
  enum class Ready { kYes, kTimeout, kGone, kInterrupted };

  // Sleeps in poll() until the port is ready for `events`, hangs up, or the
  // deadline passes; the remaining time is recomputed after every wake-up.
  // A hang-up with data still queued counts as ready, so that the data is read
  // first; the next read then meets the end.
  Ready Wait(short events, Clock::time_point deadline, const char* what) {
    for (;;) {
      pollfd fds[2] = {{fd_.Get(), events, 0}, {wake_.Get(), POLLIN, 0}};
      pollfd& p = fds[0];
      int r = sys_.poll(fds, wake_ ? 2 : 1, MillisecondsUntil(deadline));
      if (r < 0) {
        if (errno == EINTR) continue;
        lastError_ = ErrnoText(std::string(what) + ": poll", errno);
        return Ready::kGone;
      }
      if (r == 0) {
        if (Clock::now() >= deadline) return Ready::kTimeout;
        continue;
      }
      if (fds[1].revents & POLLIN) {
        lastError_ = std::string(what) + ": interrupted";
        return Ready::kInterrupted;
      }
      if (p.revents & events) return Ready::kYes;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        lastError_ = std::string(what) + ": hang-up (device unplugged?)";
        return Ready::kGone;
      }
    }
  }

  OpenError Fail(const std::string& what, int err) {
    lastError_ = ErrnoText(what, err);
    return ClassifyOpenErrno(err);
  }

  bool Refuse(std::string why) {
    lastError_ = std::move(why);
    return false;
  }

  IoResult Lost(std::size_t count, std::string why) {
    lastError_ = std::move(why);
    return {IoStatus::Lost, count};
  }

  PortCalls sys_;
  UniqueFd wake_;  // Interrupt()'s event counter, polled beside the port
  UniqueFd fd_;
  std::string path_;
  std::optional<AdapterLatency> latency_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<Port> MakeTermiosPortWith(PortCalls calls) { return std::make_unique<TermiosPort>(std::move(calls)); }

std::unique_ptr<Port> MakeTermiosPort() { return MakeTermiosPortWith(PortCalls{}); }

std::unique_ptr<Port> MakeSystemPort() { return MakeTermiosPort(); }

}  // namespace zv
