/*
 * Turns a firmware or picture file into the bytes its transfer sends, after stamping the file.
 * Both branches fill a full-size buffer and move it into the result only once the checks have
 * passed, so a refused file has a status but no data. Station compares the stamp with a fresh one
 * before a start, to see whether the file must be read again.
 */
#include "session/TransferFile.h"

#include <system_error>

#include "platform/Utf8Path.h"
#include "production/Download.h"
#include "production/FirmwareFile.h"
#include "production/Rgb565.h"

namespace zv {

// A failed lookup gives an unset stamp, not an exception; size and time are kept only when both
// could be read.
std::optional<FileStamp> StampOf(const std::string& path) {
  std::error_code ec;
  FileStamp s;
  const std::filesystem::path file = PathFromUtf8(path);
  s.size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  s.modified = std::filesystem::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return s;
}

TransferFile LoadTransferFile(TransferKind kind, const std::string& path, ImageLoader* images) {
  TransferFile f;
  f.kind = kind;
  // Before the read: a copy landing meanwhile leaves a stamp that differs
  // from the file's next one, so the file is read again then.
  f.stamp = StampOf(path);
  if (kind == TransferKind::Firmware) {
    std::vector<std::uint8_t> image(kFirmwareCapacity);
    FirmwareFile file = LoadFirmwareFile(path, image);
    if (file.status != FirmwareFileStatus::Ok) {
      f.status =
          file.status == FirmwareFileStatus::CannotOpen ? TransferFileStatus::CannotOpen : TransferFileStatus::BadFile;
      f.description = file.description;
      f.firmware = std::move(file);
      return f;
    }
    // The buffer was made at full capacity for the loader; without this cut the unused tail would
    // be sent too.
    image.resize(file.length);
    f.data = std::move(image);
  } else {
    RgbImage rgb;
    std::vector<std::uint8_t> picture(kImageBytes);
    // Without a loader the result stays BadFile, with picture and description left unset.
    const LoadResult loaded = images ? images->LoadBmp(path, kImageWidth, kImageHeight, rgb) : LoadResult::NotBmp;
    if (loaded != LoadResult::Ok) {
      f.status = loaded == LoadResult::NotLoadable ? TransferFileStatus::CannotOpen : TransferFileStatus::BadFile;
      if (images) {
        f.picture = loaded;
        f.description = path + ": " + BmpRefusalDescription(loaded);
      }
      return f;
    }
    if (!ConvertToRgb565(rgb.rgb, picture)) {
      f.status = TransferFileStatus::BadFile;
      return f;
    }
    f.data = std::move(picture);
  }
  f.status = TransferFileStatus::Ok;
  return f;
}

}  // namespace zv
