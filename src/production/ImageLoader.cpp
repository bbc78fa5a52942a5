/*
 * Reads a whole picture file into memory, hands its bytes to DecodeBmp and passes the decoder's
 * verdict back unchanged. Failures to read are turned into LoadResult values here, and
 * BmpRefusalDescription turns such a value into English for standard error.
 */
#include "production/ImageLoader.h"

#include <span>

#include "platform/RegularFile.h"
#include "production/Bmp.h"

namespace zv {
namespace {

// A refusal's words for standard error (the operator's line is
// text::BmpRefusalLine).
constexpr struct {
  LoadResult result;
  const char* description;
} kRefusals[] = {
    {LoadResult::NotBmp, "not a BMP file"},
    {LoadResult::TooShort, "too short for its pixel data"},
    {LoadResult::WrongSize, "width x height not 400 x 240"},
    {LoadResult::UnsupportedDepth, "bits a pixel not 1, 4, 8, 16, 24 or 32"},
    {LoadResult::UnsupportedCompression, "compression not supported"},
    {LoadResult::EmptyMasks, "empty colour masks"},
    {LoadResult::BadMasks, "colour masks overlapping, in pieces or wider than the pixel"},
    {LoadResult::IndexPastPalette, "a pixel's colour index past the colour table"},
};

}  // namespace

LoadResult BmpFileLoader::LoadBmp(const std::string& path, int width, int height, RgbImage& out) {
  FileRead read = ReadRegularFile(path, kMaxBmpFileBytes);
  // A file over kMaxBmpFileBytes counts as no BMP, so this test must come before the general one,
  // which would call it unreadable.
  if (read.status == FileReadStatus::TooLarge) return LoadResult::NotBmp;
  if (read.status != FileReadStatus::Ok) return LoadResult::NotLoadable;
  return DecodeBmp(std::span<const std::uint8_t>(read.bytes), width, height, out);
}

std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<BmpFileLoader>(); }

std::string BmpRefusalDescription(LoadResult result) {
  if (result == LoadResult::NotLoadable) return "cannot be read (missing, unreadable or no regular file)";
  for (const auto& r : kRefusals)
    if (r.result == result) return r.description;
  // Reached for Ok, and for a refusal added without a row in kRefusals.
  return {};
}

}  // namespace zv
