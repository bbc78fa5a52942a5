// What every front end puts into a production-record row from the session's
// own results: the outcome, the adapter's USB ids, the file sent and the
// frames. One place, so the window, the command line and the station write
// the same row for the same operation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/PortList.h"
#include "records/Record.h"
#include "session/Session.h"

namespace zv::records {

Outcome RecordOutcome(zv::Outcome o);
// The adapter's USB vendor, product and serial number, from the port list.
UsbIds UsbIdsOf(const PortInfo& port);
// The ids of the adapter at `path` (as listed, or as opened) in a port list;
// none when it is not there.
UsbIds UsbIdsAt(const std::vector<PortInfo>& ports, const std::string& path);
UsbIds PortUsbIds(const std::string& path, const PortRoots& roots = {});
// The file's name and size; the digest of `data` when the bytes were sent
// (empty: a file refused before the instrument, named without a digest).
void RecordFile(Record& record, Record::Handle h, const std::string& path, std::span<const std::uint8_t> data);
// The same with the size the file had when `data` was read from it, for a
// file read once and sent later: it may have been replaced meanwhile.
void RecordFile(Record& record, Record::Handle h, const std::string& path, std::optional<std::int64_t> size,
                std::span<const std::uint8_t> data);
// Data frames sent and acknowledged, from the transfer's result.
void RecordFrames(Record& record, Record::Handle h, const TransferResult& r);

}  // namespace zv::records
