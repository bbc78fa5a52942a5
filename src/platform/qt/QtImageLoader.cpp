#include "platform/qt/QtImageLoader.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdlib>

namespace zv {

LoadResult QtImageLoader::LoadBmp(const std::string& path, int width, int height, RgbImage& out) {
  QImageReader reader(QString::fromStdString(path), "bmp");
  reader.setDecideFormatFromContent(false);  // a PNG named .bmp is no bitmap
  reader.setAutoTransform(false);
  if (!reader.canRead()) return LoadResult::NotLoadable;
  // The header's size decides before anything is decoded or allocated.
  QSize size = reader.size();
  // A top-down bitmap states its height as negative; it is the same picture.
  size.setHeight(std::abs(size.height()));
  if (!size.isValid()) return LoadResult::NotLoadable;
  if (size.width() != width || size.height() != height) return LoadResult::WrongSize;
  QImage image;
  if (!reader.read(&image) || image.width() != width || image.height() != height) return LoadResult::NotLoadable;
  // True colours, straight alpha: the colour bytes of a 32-bit pixel are
  // kept whatever its fourth byte says.
  image = image.convertToFormat(QImage::Format_ARGB32);
  RgbImage result;
  result.width = width;
  result.height = height;
  result.rgb.resize(static_cast<std::size_t>(width) * height * 3);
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

}  // namespace zv
