/*
 * Loads a transfer file into a payload that several transfers can share, together with the lines
 * to log about it. When the file is refused, the same result can be passed to RecordRefused to
 * leave a row in the record.
 */
#include "job/FileRead.h"

#include <utility>

#include "job/Job.h"
#include "records/OpenRow.h"
#include "texts/FileText.h"
#include "texts/OutcomeText.h"

namespace zv::job {

FileRead ReadForTransfer(TransferKind kind, const std::string& path, ImageLoader* images) {
  FileRead read;
  read.kind = kind;
  read.path = path;
  read.parsing = text::TextsOf(kind).parsing;
  TransferFile file = LoadTransferFile(kind, path, images);
  // Must come before the moves below, which empty parts of `file`.
  read.lines = text::FileLines(file);
  read.description = std::move(file.description);
  read.stamp = file.stamp;
  // A refusal leaves the payload null but keeps the lines, description and stamp.
  if (!file.Ok()) return read;
  auto payload = std::make_shared<Payload>();
  payload->path = path;
  if (file.stamp) payload->size = static_cast<std::int64_t>(file.stamp->size);
  payload->data = std::move(file.data);
  read.payload = std::move(payload);
  return read;
}

void RecordRefused(records::Record* record, const FileRead& read, const std::string& port, records::UsbIds usb) {
  if (!record) return;
  records::OpenRow row = records::OpenRow::OutsideRun(
      record, read.kind == TransferKind::Firmware ? records::Operation::Firmware : records::Operation::Picture, port,
      std::move(usb));
  row.File(read.path, {});
  row.Log(read.parsing);
  for (const std::string& line : read.lines) row.Log(line);
  row.End(records::Outcome::FileError);
}

}  // namespace zv::job
