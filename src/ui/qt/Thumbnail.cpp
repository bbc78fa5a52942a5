#include "ui/qt/Thumbnail.h"

#include <QImage>
#include <vector>

#include "production/Download.h"
#include "production/Rgb565.h"

namespace zv {

QPixmap PictureThumbnail(std::span<const std::uint8_t> rgb565, QSize box) {
  if (rgb565.size() != static_cast<std::size_t>(kImageBytes)) return {};
  const std::vector<std::uint8_t> rgb = Rgb888FromRgb565(rgb565);
  // A copy of its own: `rgb` goes when this returns.
  const QImage image = QImage(rgb.data(), kImageWidth, kImageHeight, kImageWidth * 3, QImage::Format_RGB888).copy();
  return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace zv
