// What every front end puts into a production-record row from the session's
// own results: the outcome, the adapter's USB ids, the file sent and the
// frames. One place, so the window, the command line and the station write
// the same row for the same operation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/PortList.h"
#include "records/Journal.h"
#include "session/Session.h"

namespace zv::station {

records::Outcome RecordOutcome(Outcome o);
// The adapter's USB vendor, product and serial number, from the port list.
records::UsbIds UsbIdsOf(const PortInfo& port);
records::UsbIds PortUsbIds(const std::string& path, const PortRoots& roots = {});
// The file's name and size; the digest of `data` when the bytes were sent
// (empty: a file refused before the instrument, named without a digest).
void RecordFile(records::Journal& journal, records::Journal::Handle h, const std::string& path,
                std::span<const std::uint8_t> data);
// Data frames sent and acknowledged, from the transfer's result.
void RecordFrames(records::Journal& journal, records::Journal::Handle h, const TransferResult& r);
// Ends the row `h`, which is 0 afterwards (nothing without a journal or a
// row). A row the record could not keep is said on standard error: the
// operation's own result stands.
void EndRow(records::Journal* journal, records::Journal::Handle& h, records::Outcome outcome);

}  // namespace zv::station
