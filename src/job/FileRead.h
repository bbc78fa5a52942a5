// A firmware or picture file read for a transfer, once, by whichever front
// end sends it: the window for its unit, the station for every slot that
// starts with it, the command line for every port it names. The bytes are
// read here and shared from then on, never copied.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/ImageLoader.h"
#include "records/Record.h"
#include "session/Session.h"
#include "session/TransferFile.h"

namespace zv::job {

struct Payload;

struct FileRead {
  TransferKind kind = TransferKind::Firmware;
  std::string path;
  std::shared_ptr<const Payload> payload;  // null: the file was refused
  // The log's lines: the one that the file is being read, then what it said.
  std::string parsing;
  std::vector<std::string> lines;
  std::string description;         // a refusal in the tool's own words, for standard error
  std::optional<FileStamp> stamp;  // the file as it was when read
  bool Ok() const { return payload != nullptr; }
};

// `images` reads a picture (null: none can be read).
FileRead ReadForTransfer(TransferKind kind, const std::string& path, ImageLoader* images);

// The record of a refused file, alike in every front end: one row, a file
// error named after the file, with the file's lines and no frames, of no
// unit and no run. It names `port` when the file was read for one port
// (empty: for several, or before any was chosen). Without a record, nothing.
void RecordRefused(records::Record* record, const FileRead& read, const std::string& port, records::UsbIds usb = {});

}  // namespace zv::job
