// The firmware file's text through the loader the upgrade runs: it must
// never write past the image or the record buffer, a success must hold
// data, and every refusal must tell the operator what is wrong.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "production/FirmwareFile.h"
#include "texts/FileText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small image, so the size limit is reached.
  static std::vector<std::uint8_t> image(1024);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zv::FirmwareFile f = zv::ParseFirmwareText(text, image);
  if (f.length > image.size()) std::abort();
  switch (f.status) {
    case zv::FirmwareFileStatus::Ok:
      if (f.length == 0 || !zv::text::FirmwareFaultLine(f).empty()) std::abort();
      break;
    case zv::FirmwareFileStatus::BadFile:
      if (zv::text::FirmwareFaultLine(f).empty() || f.description.empty() || !zv::IsHexError(f.why)) std::abort();
      break;
    case zv::FirmwareFileStatus::CannotOpen: std::abort();
  }
  return 0;
}
