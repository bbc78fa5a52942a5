// The file a transfer sends, read and checked before any port is touched:
// the firmware's HEX packed into its image, or the boot-screen BMP turned
// into the instrument's RGB565. The window, the command line and the
// station all load through here, so a file is taken or refused alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "production/FirmwareFile.h"
#include "production/ImageLoader.h"
#include "session/Session.h"

namespace zv {

enum class TransferFileStatus {
  Ok,
  CannotOpen,  // missing, unreadable, or no regular file
  BadFile,     // not what this transfer sends
};

// What the file was when it was read. A file copied over the old one
// (a new build under the same name) has another stamp.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  bool operator==(const FileStamp&) const = default;
};
// Unset when the file cannot be looked at.
std::optional<FileStamp> StampOf(const std::string& path);

struct TransferFile {
  TransferKind kind = TransferKind::Firmware;
  TransferFileStatus status = TransferFileStatus::CannotOpen;
  std::vector<std::uint8_t> data;  // what goes on the wire, when Ok
  std::optional<FileStamp> stamp;  // taken before the file was read
  // BadFile: what is wrong, for the operator's line (text::FileLines): the
  // firmware file's fault and where, or the picture's refusal (unset
  // without an image loader, or when the conversion failed).
  FirmwareFile firmware;
  std::optional<LoadResult> picture;
  std::string description;  // the file and its fault in English, for standard error

  bool Ok() const { return status == TransferFileStatus::Ok; }
};

// `images` reads the picture (null: none can be read); the firmware needs none.
TransferFile LoadTransferFile(TransferKind kind, const std::string& path, ImageLoader* images);

}  // namespace zv
