#include "records/ViewText.h"

#include <cstdio>
#include <ctime>

#include "records/LogFile.h"

namespace zv::records {

namespace words = text::records_view;

const char* OperationText(Operation op) {
  switch (op) {
    case Operation::Connect: return words::kOpConnect;
    case Operation::Firmware: return words::kOpFirmware;
    case Operation::Picture: return words::kOpPicture;
    case Operation::Serial: return words::kOpSerial;
    case Operation::Mode: return words::kOpMode;
    case Operation::Console: return words::kOpConsole;
    case Operation::Test: return words::kOpTest;
  }
  return "";
}

const char* OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::Success: return words::kOutcomeSuccess;
    case Outcome::Refused: return words::kOutcomeRefused;
    case Outcome::NoReply: return words::kOutcomeNoReply;
    case Outcome::PortLost: return words::kOutcomePortLost;
    case Outcome::Cancelled: return words::kOutcomeCancelled;
    case Outcome::FileError: return words::kOutcomeFileError;
    // Begun and never ended: the tool was killed or the power went.
    case Outcome::Interrupted: return words::kOutcomeInterrupted;
    case Outcome::Failed: return words::kOutcomeFailed;
  }
  return "";
}

std::vector<std::string> ViewCells(const RowData& r) {
  char ended[32] = "";
  const std::tm tm = LocalTime(r.endedMs);
  std::strftime(ended, sizeof ended, "%Y-%m-%d %H:%M:%S", &tm);
  std::string outcome = OutcomeText(r.outcome);
  for (auto line = r.log.rbegin(); line != r.log.rend(); ++line) {
    if (!line->empty()) {
      outcome = *line;
      break;
    }
  }
  std::string frames;
  if (!r.fileName.empty() || r.framesSent != 0)
    frames = std::to_string(r.framesSent) + "/" + std::to_string(r.framesAcked);
  return {ended, r.station, r.port, OperationText(r.operation), outcome, r.model, r.serial, r.fileName, frames};
}

}  // namespace zv::records
