#include "production/ImageLoader.h"

#include <span>

#include "platform/RegularFile.h"
#include "production/Bmp.h"

namespace zv {
namespace {

// What the operator reads before "该图片格式错误，请重新文件为400X240的bmp图片文件",
// and the same for standard error.
constexpr struct {
  LoadResult result;
  const char* detail;
  const char* description;
} kRefusals[] = {
    {LoadResult::NotBmp, "文件不是BMP图片", "not a BMP file"},
    {LoadResult::TooShort, "文件不完整，缺少部分图片数据", "too short for its pixel data"},
    {LoadResult::WrongSize, "图片尺寸不是400X240", "width x height not 400 x 240"},
    {LoadResult::UnsupportedDepth, "不支持该颜色位数，应为1、4、8、16、24或32位",
     "bits a pixel not 1, 4, 8, 16, 24 or 32"},
    {LoadResult::UnsupportedCompression, "不支持该压缩方式", "compression not supported"},
    {LoadResult::EmptyMasks, "颜色掩码为空", "empty colour masks"},
    {LoadResult::BadMasks, "颜色掩码无效", "colour masks overlapping, in pieces or wider than the pixel"},
    {LoadResult::IndexPastPalette, "图片颜色索引超出调色板", "a pixel's colour index past the colour table"},
};

}  // namespace

LoadResult BmpFileLoader::LoadBmp(const std::string& path, int width, int height, RgbImage& out) {
  FileRead read = ReadRegularFile(path, kMaxBmpFileBytes);
  if (read.status == FileReadStatus::TooLarge) return LoadResult::NotBmp;
  if (read.status != FileReadStatus::Ok) return LoadResult::NotLoadable;
  return DecodeBmp(std::span<const std::uint8_t>(read.bytes), width, height, out);
}

std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<BmpFileLoader>(); }

std::string BmpRefusalDetail(LoadResult result) {
  for (const auto& r : kRefusals)
    if (r.result == result) return r.detail;
  return {};
}

std::string BmpRefusalDescription(LoadResult result) {
  if (result == LoadResult::NotLoadable) return "cannot be read (missing, unreadable or no regular file)";
  for (const auto& r : kRefusals)
    if (r.result == result) return r.description;
  return {};
}

}  // namespace zv
