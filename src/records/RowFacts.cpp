#include "records/RowFacts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "crypto/Sha256.h"
#include "link/Frames.h"
#include "platform/Utf8Path.h"

namespace zv::records {

Outcome RecordOutcome(zv::Outcome o) {
  switch (o) {
    case zv::Outcome::Success: return Outcome::Success;
    case zv::Outcome::Refused: return Outcome::Refused;
    case zv::Outcome::NoReply: return Outcome::NoReply;
    // A port that would not open is as absent to the operation as one
    // that went away during it.
    case zv::Outcome::OpenFailed:
    case zv::Outcome::PortLost: return Outcome::PortLost;
    case zv::Outcome::Cancelled: return Outcome::Cancelled;
    // Input that could not go on the wire: refused before the instrument.
    case zv::Outcome::Invalid: return Outcome::FileError;
  }
  return Outcome::Refused;
}

UsbIds UsbIdsOf(const PortInfo& port) { return {port.usbVendor, port.usbProduct, port.usbSerial}; }

UsbIds UsbIdsAt(const std::vector<PortInfo>& ports, const std::string& path) {
  // A port is opened by its device path ("\\.\COM3" for "COM3" on Windows).
  for (const PortInfo& p : ports)
    if (p.path == path || DevicePathFor(p.path) == path) return UsbIdsOf(p);
  return {};
}

UsbIds PortUsbIds(const std::string& path, const PortRoots& roots) {
  auto ports = ListPorts(roots);
  return ports ? UsbIdsAt(*ports, path) : UsbIds{};
}

void RecordFile(Record& record, Record::Handle h, const std::string& path, std::span<const std::uint8_t> data) {
  std::error_code ec;
  auto size = std::filesystem::file_size(PathFromUtf8(path), ec);
  RecordFile(record, h, path, ec ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size)), data);
}

void RecordFile(Record& record, Record::Handle h, const std::string& path, std::optional<std::int64_t> size,
                std::span<const std::uint8_t> data) {
  std::string digest;
  if (!data.empty()) {
    Sha256 sha;
    sha.update(data.data(), data.size());
    digest = sha.hex();
  }
  record.SetFile(h, FileNameOf(path), size, digest);
}

void RecordFrames(Record& record, Record::Handle h, const TransferResult& r) {
  // Data frames: each one sent adds its payload to `sent`, answered or not;
  // the one a failure ended on was sent but not acknowledged.
  auto sent = static_cast<std::int64_t>((r.sent + kDataPayload - 1) / kDataPayload);
  bool lastUnanswered = r.stage == TransferStage::Data && r.outcome != zv::Outcome::Success &&
                        r.outcome != zv::Outcome::Cancelled && sent > 0;
  record.SetFrames(h, sent, sent - (lastUnanswered ? 1 : 0));
}

}  // namespace zv::records
