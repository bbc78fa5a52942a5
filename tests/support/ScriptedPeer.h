// A scripted instrument behind the link, for unit tests of the window's
// logic: records every frame written and answers each by a rule or from a
// queue of replies. Thread-safe: the download worker and the UI thread
// share it, as they share a real port.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/Link.h"
#include "platform/Port.h"

namespace zvtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

class ScriptedPeer {
 public:
  // What the peer does with one frame: the bytes to answer (nullopt: stay
  // silent, the reader times out at once), or a hang-up.
  struct Answer {
    std::optional<std::string> reply;
    bool hangup = false;
    // The reply is still on its way: it arrives when the port is next read,
    // ahead of anything answered meanwhile.
    bool late = false;
  };
  using Rule = std::function<Answer(const Bytes& frame)>;

  // Default: every frame is answered "Rexecu success\n", except frames that
  // await no reply (disconnect, :STOP, :SETFUNC 1).
  ScriptedPeer() { rule_ = DefaultRule; }

  static Answer DefaultRule(const Bytes& f) {
    std::string s = S(f);
    if (s.rfind(":SYSTEM:LOCAL ", 0) == 0 || s.rfind(":STOP ", 0) == 0 || s.rfind(":SETFUNC 1", 0) == 0) return {};
    if (f.size() == 64 && f[0] == ':' && s.rfind(":END", 0) != 0 && f[63] == '\n' &&
        s.find('\x05') == std::string::npos)
      return {std::string("ROK\n")};
    return {std::string("Rexecu success\n")};
  }

  void SetRule(Rule r) {
    std::lock_guard l(mu_);
    rule_ = std::move(r);
  }
  // Replies for the next frames, in order, before the rule applies.
  void Queue(std::optional<std::string> reply) {
    std::lock_guard l(mu_);
    queued_.push_back(std::move(reply));
  }
  std::vector<Bytes> Frames() const {
    std::lock_guard l(mu_);
    return frames_;
  }
  std::vector<std::string> Texts() const;  // each frame up to its terminator
  void ClearFrames() {
    std::lock_guard l(mu_);
    frames_.clear();
  }
  bool Open() const {
    std::lock_guard l(mu_);
    return open_;
  }
  std::string OpenedPath() const {
    std::lock_guard l(mu_);
    return path_;
  }
  // Holds every reply until Release(): lets a test act while a worker
  // waits for its reply.
  void Hold() {
    std::lock_guard l(mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard l(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }
  // Waits (bounded) until `n` frames were written.
  bool WaitFrames(std::size_t n, int ms = 5000) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return frames_.size() >= n; });
  }
  // The adapter is pulled: the port reports a hang-up, I/O fails.
  void Unplug() {
    std::lock_guard l(mu_);
    lost_ = true;
    cv_.notify_all();
  }
  // Bytes that arrive without a frame asking for them (a late reply).
  void Inject(const std::string& bytes) {
    std::lock_guard l(mu_);
    input_ += bytes;
    cv_.notify_all();
  }
  zv::OpenError openError = zv::OpenError::None;
  // What the port says of its adapter's latency timer.
  std::optional<zv::AdapterLatency> latency;

  // A port factory for a link: every port it makes talks to this peer.
  static zv::PortLink::PortFactory Factory(const std::shared_ptr<ScriptedPeer>& self);

 private:
  friend class PeerPort;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  Rule rule_;
  std::deque<std::optional<std::string>> queued_;
  std::vector<Bytes> frames_;
  std::string input_;  // bytes the port will read
  std::string late_;   // bytes on their way: they arrive at the next read
  bool silent_ = false;
  bool lost_ = false;
  bool held_ = false;
  bool interrupted_ = false;
  bool open_ = false;
  std::string path_;
};

class PeerPort : public zv::Port {
 public:
  explicit PeerPort(std::shared_ptr<ScriptedPeer> p) : p_(std::move(p)) {}
  zv::OpenError Open(const std::string& path) override {
    std::lock_guard l(p_->mu_);
    if (p_->openError != zv::OpenError::None) return p_->openError;
    p_->open_ = true;
    p_->lost_ = false;
    p_->interrupted_ = false;  // a port of its own, as a real one is
    p_->path_ = path;
    return zv::OpenError::None;
  }
  bool Configure(std::uint32_t) override { return true; }
  bool IsOpen() const override {
    std::lock_guard l(p_->mu_);
    return p_->open_;
  }
  void Close() override {
    std::lock_guard l(p_->mu_);
    p_->open_ = false;
  }
  zv::IoResult Write(const std::uint8_t* data, std::size_t n, zv::Clock::time_point) override {
    std::unique_lock l(p_->mu_);
    if (p_->lost_ || !p_->open_) return {zv::IoStatus::Lost, 0};
    Bytes frame(data, data + n);
    p_->frames_.push_back(frame);
    ScriptedPeer::Answer a;
    if (!p_->queued_.empty()) {
      a.reply = p_->queued_.front();
      p_->queued_.pop_front();
    } else {
      auto rule = p_->rule_;
      l.unlock();
      a = rule(frame);
      l.lock();
    }
    if (a.hangup) p_->lost_ = true;
    p_->silent_ = !a.reply.has_value();
    (a.late ? p_->late_ : p_->input_) += a.reply.value_or("");
    p_->cv_.notify_all();
    return {zv::IoStatus::Ok, n};
  }
  zv::IoResult Read(std::uint8_t* buf, std::size_t n, zv::Clock::time_point deadline) override {
    std::unique_lock l(p_->mu_);
    // A held reply waits for Release(), bounded by the caller's deadline;
    // an interrupt ends the wait as a real port's does.
    p_->cv_.wait_until(l, deadline, [&] { return !p_->held_ || p_->lost_ || p_->interrupted_; });
    if (p_->interrupted_) return {zv::IoStatus::Interrupted, 0};
    if (p_->lost_ || !p_->open_) return {zv::IoStatus::Lost, 0};
    p_->input_.insert(0, p_->late_);
    p_->late_.clear();
    if (p_->input_.empty() || p_->held_) return {zv::IoStatus::Timeout, 0};  // silence: time out at once
    std::size_t k = std::min(n, p_->input_.size());
    std::copy_n(p_->input_.begin(), k, buf);
    p_->input_.erase(0, k);
    return {zv::IoStatus::Ok, k};
  }
  void PurgeInput() override {
    std::lock_guard l(p_->mu_);
    p_->input_.clear();
  }
  void PurgeAll() override { PurgeInput(); }
  std::string LastError() const override { return "scripted"; }
  void Interrupt() override {
    {
      std::lock_guard l(p_->mu_);
      p_->interrupted_ = true;
    }
    p_->cv_.notify_all();
  }
  void ClearInterrupt() override {
    std::lock_guard l(p_->mu_);
    p_->interrupted_ = false;
  }
  bool HungUp() override {
    std::lock_guard l(p_->mu_);
    return p_->open_ && p_->lost_;
  }
  std::optional<zv::AdapterLatency> Latency() const override {
    std::lock_guard l(p_->mu_);
    return p_->latency;
  }

 private:
  std::shared_ptr<ScriptedPeer> p_;
};

inline zv::PortLink::PortFactory ScriptedPeer::Factory(const std::shared_ptr<ScriptedPeer>& self) {
  return [self] { return std::make_unique<PeerPort>(self); };
}

inline std::vector<std::string> ScriptedPeer::Texts() const {
  std::vector<std::string> out;
  for (const Bytes& f : Frames()) {
    std::string s;
    for (std::uint8_t b : f) {
      if (b == 0x0A || b == 0x05) break;
      s.push_back(static_cast<char>(b));
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace zvtest
