/*
 * Turns a BMP into packed RGB bytes, three per pixel, row 0 first. LoadBmp fetches the file and
 * hands its bytes to LoadBmpBytes, where InspectBmp must accept them before either decoder runs.
 * Each failing return comes before out is touched, so a refused file leaves the caller's image as
 * it was.
 */
#include "platform/qt/QtImageLoader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "platform/BmpFile.h"
#include "platform/RegularFile.h"

namespace zv {

LoadResult QtImageLoader::LoadBmp(const std::string& path, int width, int height, RgbImage& out) {
  // Qt's reader would open a FIFO or a device by name and wait on it.
  FileRead read = ReadRegularFile(path, kMaxBmpFileBytes);
  if (read.status != FileReadStatus::Ok) return LoadResult::NotLoadable;
  return LoadBmpBytes(read.bytes, width, height, out);
}

LoadResult QtImageLoader::LoadBmpBytes(std::span<const std::uint8_t> file, int width, int height, RgbImage& out) {
  BmpLayout layout;
  LoadResult checked = InspectBmp(file, width, height, layout);
  if (checked != LoadResult::Ok) return checked;
  if (layout.DirectColour()) {
    DecodeDirectColour(file, layout, out);
    return LoadResult::Ok;
  }

  // Wraps the caller's memory without copying it, so file must stay alive until the reader has
  // finished.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "bmp");
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  QImage image;
  // The loops below index by the requested size; a smaller image would be read past its end.
  if (!reader.read(&image) || image.width() != width || image.height() != height) return LoadResult::NotLoadable;
  // One 32-bit QRgb per pixel from here on, with palette indexes already resolved to colours.
  image = image.convertToFormat(QImage::Format_ARGB32);
  RgbImage result;
  result.width = width;
  result.height = height;
  // Widened before multiplying, so the product is not formed in int: 640 x 480 gives 921600 bytes.
  result.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint8_t* dst = result.rgb.data();
  for (int y = 0; y < height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      *dst++ = static_cast<std::uint8_t>(qRed(row[x]));
      *dst++ = static_cast<std::uint8_t>(qGreen(row[x]));
      *dst++ = static_cast<std::uint8_t>(qBlue(row[x]));
    }
  }
  out = std::move(result);
  return LoadResult::Ok;
}

std::unique_ptr<ImageLoader> MakeImageLoader() { return std::make_unique<QtImageLoader>(); }

}  // namespace zv
