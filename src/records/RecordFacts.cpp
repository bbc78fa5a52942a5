#include "station/RecordFacts.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "crypto/Sha256.h"
#include "link/Frames.h"

namespace zv::station {

namespace rec = zv::records;

rec::Outcome RecordOutcome(Outcome o) {
  switch (o) {
    case Outcome::Success: return rec::Outcome::Success;
    case Outcome::Refused:
    case Outcome::Busy: return rec::Outcome::Refused;
    case Outcome::NoReply: return rec::Outcome::NoReply;
    // A port that would not open is as absent to the operation as one
    // that went away during it.
    case Outcome::OpenFailed:
    case Outcome::PortLost: return rec::Outcome::PortLost;
    case Outcome::Cancelled: return rec::Outcome::Cancelled;
    // Input that could not go on the wire: refused before the instrument.
    case Outcome::Invalid: return rec::Outcome::FileError;
  }
  return rec::Outcome::Refused;
}

// "USB 1a86:7523 …" as the port list describes a USB adapter.
rec::UsbIds UsbIdsOf(const PortInfo& port) {
  rec::UsbIds ids;
  const std::string& d = port.description;
  if (d.rfind("USB ", 0) == 0 && d.size() >= 13 && d[8] == ':') {
    ids.vendor = d.substr(4, 4);
    ids.product = d.substr(9, 4);
  }
  ids.serial = port.usbSerial;
  return ids;
}

rec::UsbIds PortUsbIds(const std::string& path, const PortRoots& roots) {
  auto ports = ListPorts(roots);
  if (!ports) return {};
  for (const PortInfo& p : *ports)
    if (p.path == path) return UsbIdsOf(p);
  return {};
}

void RecordFile(rec::Journal& journal, rec::Journal::Handle h, const std::string& path,
                std::span<const std::uint8_t> data) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::string digest;
  if (!data.empty()) {
    Sha256 sha;
    sha.update(data.data(), data.size());
    digest = sha.hex();
  }
  journal.SetFile(h, std::filesystem::path(path).filename().string(),
                  ec ? std::nullopt : std::optional<std::int64_t>(static_cast<std::int64_t>(size)), digest);
}

void RecordFrames(rec::Journal& journal, rec::Journal::Handle h, const TransferResult& r) {
  // Data frames: each one sent adds its payload to `sent`, answered or not;
  // the one a failure ended on was sent but not acknowledged.
  auto sent = static_cast<std::int64_t>((r.sent + kDataPayload - 1) / kDataPayload);
  bool lastUnanswered =
      r.stage == TransferStage::Data && r.outcome != Outcome::Success && r.outcome != Outcome::Cancelled && sent > 0;
  journal.SetFrames(h, sent, sent - (lastUnanswered ? 1 : 0));
}

void EndRow(rec::Journal* journal, rec::Journal::Handle& h, rec::Outcome outcome) {
  if (!journal || !h) return;
  std::string error;
  if (!journal->End(h, outcome, &error)) std::fprintf(stderr, "zvtool: record: %s\n", error.c_str());
  h = 0;
}

}  // namespace zv::station
