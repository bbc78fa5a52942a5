// Every Win32 communications call of the program lives here.
//
// The port is opened for synchronous I/O: the link never has two calls in
// flight on it (an exchange holds its lock), so overlapped I/O would buy
// nothing. Waits are bounded by the caller's deadline through the port's
// time-outs, set before each wait.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/LatencyTimer.h"
#include "platform/Port.h"
#include "platform/win32/WinText.h"

namespace zv {
namespace {

OpenError ClassifyOpenError(DWORD err) {
  switch (err) {
    case ERROR_ACCESS_DENIED:  // another program holds the port: Windows opens a COM port once
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:  // a device claimed through the host system (Wine)
    case ERROR_BUSY: return OpenError::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED: return OpenError::NoDevice;
    default: return OpenError::Other;
  }
}

bool IsFolder(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(win::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Port time-outs are whole milliseconds; round up so that a wait never ends
// just short of the deadline. Zero would mean "no time-out" to the driver.
DWORD MillisecondsUntil(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>(ms, MAXDWORD - 1));
}

class CommPort final : public Port {
 public:
  ~CommPort() override { Close(); }

  OpenError Open(const std::string& path) override {
    Close();
    // No sharing: the port is ours alone until we close it.
    HANDLE h = ::CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = ::GetLastError();
      lastError_ = win::ErrorText("open " + path, err);
      // A folder is refused as access denied, which would otherwise read as
      // a port held by another program.
      if (err == ERROR_ACCESS_DENIED && IsFolder(path)) return OpenError::NotATerminal;
      return ClassifyOpenError(err);
    }
    // A file, NUL or a printer opens too; only a communications device has
    // a line state.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) {
      lastError_ = win::ErrorText("open " + path + ": not a serial port", ::GetLastError());
      ::CloseHandle(h);
      return OpenError::NotATerminal;
    }
    handle_ = h;
    path_ = path;
    latency_.reset();
    timeouts_.reset();
    lastError_.clear();
    return OpenError::None;
  }

  bool Configure(std::uint32_t baud) override {
    if (!IsOpen()) return Refuse("configure: port not open");
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle_, &dcb)) return Refuse(win::ErrorText("GetCommState", ::GetLastError()));

    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.fParity = FALSE;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;  // every byte of a frame passes, 0x1A included

    // No flow control of any kind: the instrument uses none, and the data
    // frames carry arbitrary bytes (0x11 and 0x13 among them).
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    // DTR and RTS held off, as the instrument expects.
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // Nothing replaced, nothing dropped, and an error does not stall the port.
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    // Inert with XON/XOFF off, but the driver checks them for consistency.
    dcb.XonLim = 2;
    dcb.XoffLim = 4;
    dcb.XonChar = 0x13;
    dcb.XoffChar = 0x19;
    dcb.EvtChar = 0;
    dcb.wReserved = 0;

    if (!::SetCommState(handle_, &dcb)) {
      return Refuse(win::ErrorText("SetCommState " + std::to_string(baud) + " 8N1", ::GetLastError()));
    }
    // The FTDI driver takes its timer from the device's key when the adapter
    // is plugged in; the port cannot change it, only tell it.
    latency_ = ReadLatencyTimer(path_);
    return true;
  }

  std::optional<AdapterLatency> Latency() const override { return latency_; }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  void Close() override {
    if (!IsOpen()) return;
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  IoResult Write(const std::uint8_t* data, std::size_t n, Clock::time_point deadline) override {
    if (!IsOpen()) return Lost(0, "write: port not open");
    std::size_t done = 0;
    while (done < n) {
      DWORD ms = MillisecondsUntil(deadline);
      if (ms == 0) return {IoStatus::Timeout, done};
      if (!SetTimeouts(0, ms)) return Lost(done, win::ErrorText("write: SetCommTimeouts", ::GetLastError()));
      DWORD put = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, MAXDWORD));
      if (!::WriteFile(handle_, data + done, chunk, &put, nullptr)) {
        return Lost(done, win::ErrorText("write", ::GetLastError()));
      }
      done += put;
      // Nothing taken before the time-out: a stalled line, or a port that
      // vanished without failing the write.
      if (put == 0 && !Alive("write")) return {IoStatus::Lost, done};
      if (put == 0 && interrupted_) return {IoStatus::Interrupted, done};
    }
    return {IoStatus::Ok, done};
  }

  IoResult Read(std::uint8_t* buf, std::size_t n, Clock::time_point deadline) override {
    if (!IsOpen()) return Lost(0, "read: port not open");
    if (n == 0) return {IoStatus::Ok, 0};
    for (;;) {
      // What the driver holds already is read without waiting: a read of
      // no more than the queue returns at once.
      DWORD queued = 0;
      if (!Queued(queued, "read")) return {IoStatus::Lost, 0};
      if (queued > 0) return ReadQueued(buf, n, queued);

      if (interrupted_) return {IoStatus::Interrupted, 0};
      DWORD ms = MillisecondsUntil(deadline);
      if (ms == 0) return {IoStatus::Timeout, 0};
      // Wait for the first byte for at most the time left, in slices short
      // enough that a stop is seen at once. A one-byte read completes the
      // moment it arrives; the interval time-out is what the documentation
      // and every driver honour for "return early".
      ms = std::min<DWORD>(ms, kWaitSliceMs);
      if (!SetTimeouts(ms, 0)) return Lost(0, win::ErrorText("read: SetCommTimeouts", ::GetLastError()));
      DWORD got = 0;
      if (!::ReadFile(handle_, buf, 1, &got, nullptr)) return Lost(0, win::ErrorText("read", ::GetLastError()));
      if (got == 1) {
        IoResult more{IoStatus::Ok, 0};
        DWORD rest = 0;
        if (n > 1 && Queued(rest, "read") && rest > 0) more = ReadQueued(buf + 1, n - 1, rest);
        return {IoStatus::Ok, 1 + more.count};
      }
      // Nothing within the time-out, or the other end is gone (some
      // drivers then read 0 bytes without an error; the status call fails).
    }
  }

  void PurgeInput() override {
    // Asked before every command; the input is nearly always empty, and a
    // look at the queue costs less than a purge on that hot path.
    DWORD queued = 0;
    if (IsOpen() && (!Queued(queued, "purge") || queued > 0)) ::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
  }

  void PurgeAll() override {
    if (IsOpen()) ::PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
  }

  std::string LastError() const override { return lastError_; }

  bool HungUp() override {
    // A removed USB adapter fails every call on its handle (access denied,
    // device removed, or a general failure, by driver), and the other end
    // of a virtual port that closes fails the status call; either way the
    // port is gone. The status call waits for nothing and reads nothing.
    return IsOpen() && !Alive("port check");
  }

  void Interrupt() override { interrupted_ = true; }
  void ClearInterrupt() override { interrupted_ = false; }

 private:
  struct Timeouts {
    DWORD read = 0, write = 0;
    bool operator==(const Timeouts&) const = default;
  };

  // readMs: the wait for a first byte (0: none needed now); writeMs: the
  // wait for a whole write. Left as they are when unchanged.
  bool SetTimeouts(DWORD readMs, DWORD writeMs) {
    Timeouts want{readMs, writeMs};
    if (timeouts_ && *timeouts_ == want) return true;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 10;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = readMs;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeMs;
    if (!::SetCommTimeouts(handle_, &t)) {
      timeouts_.reset();
      return false;
    }
    timeouts_ = want;
    return true;
  }

  // The port's input queue. False when the port no longer answers: the
  // device was unplugged, or the other end of a virtual port closed.
  bool Queued(DWORD& queued, const char* what) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle_, &errors, &status)) {
      lastError_ = win::ErrorText(std::string(what) + ": port gone (device unplugged?)", ::GetLastError());
      return false;
    }
    queued = status.cbInQue;
    return true;
  }

  bool Alive(const char* what) {
    DWORD queued = 0;
    return Queued(queued, what);
  }

  IoResult ReadQueued(std::uint8_t* buf, std::size_t n, DWORD queued) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, queued));
    DWORD got = 0;
    if (!::ReadFile(handle_, buf, want, &got, nullptr)) return Lost(0, win::ErrorText("read", ::GetLastError()));
    return {IoStatus::Ok, got};
  }

  bool Refuse(std::string why) {
    lastError_ = std::move(why);
    return false;
  }

  IoResult Lost(std::size_t count, std::string why) {
    lastError_ = std::move(why);
    return {IoStatus::Lost, count};
  }

  // A synchronous handle's read cannot be woken from another thread; the
  // wait for a reply is cut into slices of this length instead.
  static constexpr DWORD kWaitSliceMs = 50;

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string path_;
  std::optional<AdapterLatency> latency_;
  std::atomic<bool> interrupted_{false};
  std::optional<Timeouts> timeouts_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<Port> MakeSystemPort() { return std::make_unique<CommPort>(); }

}  // namespace zv
