// A unit on a serial link of its own.
#include <cstring>

#include "link/Frames.h"
#include "link/Link.h"
#include "platform/Gbk.h"
#include "platform/PortList.h"
#include "station/Unit.h"

namespace zv::station {
namespace {

constexpr std::uint32_t kBaudRate = 115200;

Outcome FromReply(Reply r) {
  switch (r) {
    case Reply::Ok: return Outcome::Ok;
    case Reply::NotR: return Outcome::Refused;
    case Reply::Timeout: return Outcome::NoReply;
    case Reply::Lost: return Outcome::Lost;
  }
  return Outcome::Lost;
}

class SerialUnit final : public Unit {
 public:
  Outcome Connect(const std::string& path) override {
    switch (link_.Open(DevicePathFor(path))) {
      case OpenError::None: break;
      case OpenError::Busy: return Outcome::OpenBusy;
      case OpenError::Permission: return Outcome::OpenPermission;
      case OpenError::NoDevice: return Outcome::OpenNoDevice;
      case OpenError::Other: return Outcome::OpenFailed;
    }
    if (!link_.Configure(kBaudRate)) {
      link_.Close();
      return Outcome::OpenFailed;
    }
    link_.Purge();
    char reply[64];
    Outcome o = FromReply(link_.Exchange(BuildFrame(FrameKind::Connect), reply, sizeof reply));
    if (o != Outcome::Ok) link_.Close();
    connected_ = o == Outcome::Ok;
    return o;
  }

  Outcome Upgrade(std::span<const std::uint8_t> image, const ProgressFn& progress,
                  const std::atomic<bool>& stop) override {
    return Transfer(FrameKind::Update, image, progress, stop);
  }

  Outcome Picture(std::span<const std::uint8_t> rgb565, const ProgressFn& progress,
                  const std::atomic<bool>& stop) override {
    Outcome o = Transfer(FrameKind::DownloadDefault, rgb565, progress, stop);
    // The picture becomes the boot screen only after an accepted end; no
    // reply is awaited.
    if (o == Outcome::Ok) link_.Send(BuildFrame(FrameKind::SetFunc));
    return o;
  }

  Outcome WriteInfo(const std::string& model, const std::string& serial) override {
    std::string text = "WRITEINFO " + Utf8ToGbk(model) + " " + Utf8ToGbk(serial) + " ";
    char reply[64];
    return FromReply(link_.Exchange(BuildFrame(FrameKind::WriteInfo, text), reply, sizeof reply));
  }

  void Disconnect() override {
    if (connected_) link_.Send(BuildFrame(FrameKind::Disconnect));
    connected_ = false;
    link_.Close();
  }

 private:
  // Stop-and-wait, as the window's worker does: one data frame, its reply,
  // the next frame.
  Outcome Transfer(FrameKind opening, std::span<const std::uint8_t> data, const ProgressFn& progress,
                   const std::atomic<bool>& stop) {
    char reply[64];
    Outcome o = FromReply(link_.Exchange(BuildFrame(opening), reply, sizeof reply, kOpeningReplyTimeout));
    if (o != Outcome::Ok) return o;
    std::size_t sent = 0;
    while (sent < data.size()) {
      if (stop) {
        link_.Send(BuildFrame(FrameKind::Stop));
        return Outcome::Stopped;
      }
      auto frame = BuildDataFrame(data, sent);
      char ack[10];  // up to 8 characters, LF, NUL
      o = FromReply(link_.Exchange(frame, ack, sizeof ack));
      if (o != Outcome::Ok) {
        // Take the instrument out of its download mode where it can still hear.
        if (o != Outcome::Lost) link_.Send(BuildFrame(FrameKind::Stop));
        return o;
      }
      sent = std::min(sent + kDataPayload, data.size());
      progress(sent, data.size());
    }
    return FromReply(link_.Exchange(BuildFrame(FrameKind::End), reply, sizeof reply));
  }

  SerialLink link_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<Unit> MakeSerialUnit() { return std::make_unique<SerialUnit>(); }

}  // namespace zv::station
