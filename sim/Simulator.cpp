#include "Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Files.h"
#include "Png.h"

namespace zvsim {

volatile std::sig_atomic_t g_stopRequested = 0;

namespace {

const std::string kSuccess = "Rexecu success\n";
const std::string kError = "Rexecu error\n";
const std::string kDataOk = "ROK\n";  // the worker keeps room for 8 characters

timespec ToTimespec(Clock::duration d) {
  if (d < Clock::duration::zero()) d = Clock::duration::zero();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

sigset_t UnblockedMask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&mask, s);
  return mask;
}

}  // namespace

Simulator::Simulator(const Options& options, Line& line) : options_(options), line_(line), instrument_(options.bench) {
  if (!options_.wirePath.empty()) {
    wire_ = std::fopen(options_.wirePath.c_str(), "w");
    if (!wire_) std::fprintf(stderr, "zvsim: cannot write %s: %s\n", options_.wirePath.c_str(), std::strerror(errno));
  }
  WriteState();
}

Simulator::~Simulator() {
  if (wire_) std::fclose(wire_);
}

Clock::duration Simulator::ByteTime() const {
  if (options_.baud <= 0) return Clock::duration::zero();
  // 8N1: a start bit, eight data bits and a stop bit per byte.
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / options_.baud));
}

Clock::duration Simulator::PauseWindow() const {
  return std::max<Clock::duration>(std::chrono::milliseconds(30), 40 * ByteTime());
}

bool Simulator::Wait(std::optional<Clock::time_point> deadline) {
  static const sigset_t mask = UnblockedMask();
  pollfd fds[2] = {{line_.fd(), POLLIN, 0}, {line_.watchFd(), POLLIN, 0}};
  nfds_t count = line_.watchFd() >= 0 ? 2 : 1;
  timespec ts{};
  if (deadline) ts = ToTimespec(*deadline - Clock::now());
  int rc = ppoll(fds, count, deadline ? &ts : nullptr, &mask);
  if (g_stopRequested) return false;
  if (rc < 0) return errno == EINTR;
  if (count == 2 && (fds[1].revents & POLLIN)) line_.ReleaseIfUnused();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    std::uint8_t chunk[4096];
    ssize_t n = ::read(line_.fd(), chunk, sizeof chunk);
    if (n > 0) {
      auto now = Clock::now();
      if (buffer_.empty()) firstByte_ = now;
      lastByte_ = now;
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // Only a real device can get here: our own slave fd keeps a pty up.
      std::fprintf(stderr, "zvsim: line lost: %s\n", n == 0 ? "end of file" : std::strerror(errno));
      lineFailed_ = true;
      return false;
    }
  }
  return true;
}

bool Simulator::WaitUntil(Clock::time_point t) {
  // Sleep to just short of the moment, then spin: a timer wake-up on a busy
  // machine comes late by more than a paced reply's own wire time.
  constexpr auto kSpin = std::chrono::microseconds(200);
  while (Clock::now() < t - kSpin) {
    if (!Wait(t - kSpin)) return false;
  }
  while (Clock::now() < t) {
    if (g_stopRequested) return false;
  }
  return true;
}

int Simulator::Run() {
  while (!g_stopRequested) {
    auto now = Clock::now();
    bool pause = !buffer_.empty() && now - lastByte_ >= PauseWindow();
    bool dataExpected = download_.active() || download_.stopped();
    FrameMatch m = MatchFrame(buffer_.data(), buffer_.size(), dataExpected, pause);
    if (m.complete) {
      // A frame is on the line for its own wire time, and not before the
      // previous one has passed; it is answered as if it had only then
      // finished arriving. Handling it at once and timing only the answer
      // costs one timer wake-up per exchange instead of two.
      auto completeAt = now;
      if (options_.baud > 0) {
        completeAt = std::max(firstByte_, rxFree_) + std::ptrdiff_t(m.length) * ByteTime();
        rxFree_ = completeAt;
      }
      std::vector<std::uint8_t> frame(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(m.length));
      buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(m.length));
      firstByte_ = now;
      if (!Handle(m.kind, frame, completeAt)) return 0;
      continue;
    }
    std::optional<Clock::time_point> deadline;
    if (!buffer_.empty()) deadline = lastByte_ + PauseWindow();
    if (!Wait(deadline)) break;
  }
  if (download_.active()) FinishDownload();
  WriteState();
  return lineFailed_ ? 1 : 0;
}

bool Simulator::Handle(FrameKind kind, const std::vector<std::uint8_t>& frame, Clock::time_point completeAt) {
  long frameNo = ++counters_.frames;
  if (wire_) {
    for (std::size_t i = 0; i < frame.size(); ++i) std::fprintf(wire_, i ? " %02X" : "%02X", frame[i]);
    std::fputc('\n', wire_);
    std::fflush(wire_);
  }
  bool writeState = true;
  std::string reply = Answer(kind, frame, &writeState);

  for (const Fault& f : options_.faults) {
    if (f.kind == FaultKind::kHangup && frameNo == f.frame) {
      if (download_.active()) FinishDownload();
      download_.Close();
      WriteState();
      line_.Close();
      return false;
    }
  }
  if (writeState) WriteState();
  std::optional<std::string> faulted = ApplyFaults(frameNo, reply);
  if (faulted && !faulted->empty()) Send(*faulted, completeAt);
  return true;
}

std::string Simulator::Answer(FrameKind kind, const std::vector<std::uint8_t>& frame, bool* writeState) {
  const std::uint8_t* p = frame.data();
  if (kind == FrameKind::kData) {
    ++counters_.dataFrames;
    if (download_.active()) {
      download_.AddFrame(p + 1, kDataPayloadSize);
      *writeState = download_.frames() % 100 == 0;
      return kDataOk;
    }
    *writeState = false;
    // A frame the worker had already committed to when the tool sent STOP
    // still gets its answer, so the worker sees the stop and not an error.
    return download_.stopped() ? kDataOk : kError;
  }

  counters_.commands.push_back(FrameText(kind, p, frame.size()));
  switch (kind) {
    case FrameKind::kConnect: counters_.connected = true; return kSuccess;
    case FrameKind::kDisconnect: counters_.connected = false; return {};
    case FrameKind::kUpdate: download_.Begin(Download::Kind::kFirmware); return kSuccess;
    case FrameKind::kDownloadDefault: download_.Begin(Download::Kind::kImage); return kSuccess;
    case FrameKind::kEnd:
      if (!download_.active()) return kError;
      download_.End();
      FinishDownload();
      return kSuccess;
    case FrameKind::kSetFunc: download_.SetFunc(); return kSuccess;
    case FrameKind::kStop:
      if (download_.active()) {
        download_.Stop();
        FinishDownload();
      }
      return kSuccess;
    case FrameKind::kWriteInfo: {
      std::string text = FrameText(kind, p, frame.size());
      return instrument_.WriteInfo(text) ? kSuccess : kError;
    }
    case FrameKind::kText: return instrument_.Execute(FrameText(kind, p, frame.size()));
    case FrameKind::kData:
    case FrameKind::kUnknown: break;
  }
  return kError;
}

std::optional<std::string> Simulator::ApplyFaults(long frameNo, std::string reply) {
  for (const Fault& f : options_.faults) {
    if (f.kind == FaultKind::kSilent && frameNo >= f.frame) return std::nullopt;
  }
  if (reply.empty()) return reply;  // frames that get no answer keep none
  for (const Fault& f : options_.faults) {
    if (!(f.every ? frameNo >= f.frame : frameNo == f.frame)) continue;
    switch (f.kind) {
      case FaultKind::kNotR: reply = "Xexecu error\n"; break;
      case FaultKind::kError: reply = "Rexecu error\n"; break;
      case FaultKind::kLong: reply = "R" + std::string(200, 'x') + "\n"; break;
      case FaultKind::kGarbage: {
        reply.clear();
        for (int i = 0; i < 24; ++i) {
          random_ = random_ * 1664525u + 1013904223u;
          auto b = std::uint8_t(random_ >> 24);
          if (b == '\n' || (i == 0 && b == 'R')) b = 0x7F;
          reply += char(b);
        }
        reply += '\n';
        break;
      }
      case FaultKind::kSilent:
      case FaultKind::kHangup: break;
    }
  }
  return reply;
}

bool Simulator::Send(const std::string& reply, Clock::time_point completeAt) {
  auto sendAt = completeAt + std::chrono::milliseconds(options_.delayMs);
  // A USB adapter on the tool's side (--latency) passes a short reply on
  // only when its latency timer, started by the reply's first byte, runs out.
  const auto latency = std::chrono::milliseconds(options_.latencyMs);
  if (options_.baud > 0) {
    // Hold the line back until its last byte would have crossed the wire.
    const auto start = std::max(sendAt, txFree_);
    sendAt = start + std::ptrdiff_t(reply.size()) * ByteTime();
    txFree_ = sendAt;
    if (latency.count() > 0) sendAt = std::max(sendAt, start + ByteTime() + latency);
  } else {
    sendAt += latency;
  }
  if (!WaitUntil(sendAt)) return false;
  std::size_t done = 0;
  auto giveUp = Clock::now() + std::chrono::seconds(1);
  while (done < reply.size()) {
    ssize_t n = ::write(line_.fd(), reply.data() + done, reply.size() - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // Nobody reads the other end: drop the answer rather than stall.
    if (Clock::now() >= giveUp) return false;
    pollfd pfd{line_.fd(), POLLOUT, 0};
    poll(&pfd, 1, 10);
  }
  return true;
}

void Simulator::FinishDownload() {
  const auto& bytes = download_.bytes();
  if (!options_.payloadPath.empty()) WriteFileAtomically(options_.payloadPath, bytes.data(), bytes.size());
  if (!options_.pngPath.empty() && download_.kind() == Download::Kind::kImage && download_.ended()) {
    auto png = EncodePng(Rgb565ToRgb888(bytes, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight);
    WriteFileAtomically(options_.pngPath, png.data(), png.size());
  }
}

void Simulator::WriteState() {
  if (options_.statePath.empty()) return;
  if (!WriteFileAtomically(options_.statePath, StateJson(counters_, instrument_, download_))) {
    std::fprintf(stderr, "zvsim: cannot write %s: %s\n", options_.statePath.c_str(), std::strerror(errno));
  }
}

}  // namespace zvsim
