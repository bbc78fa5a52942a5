#include "ui/qt/Icon.h"

#include <QImage>

#include "res/Templates.h"

namespace zv {

QPixmap AppIconPixmap() {
  const res::IconData& data = res::Icon();
  QImage image(data.size, data.size, QImage::Format_ARGB32);
  for (int y = 0; y < data.size; ++y) {
    for (int x = 0; x < data.size; ++x) {
      std::size_t at = static_cast<std::size_t>(y * data.size + x);
      // A key's position in keys picks its colour; cells past the map's end or with an unlisted
      // key become 0, fully transparent.
      std::size_t key = at < data.pixels.size() ? data.keys.find(data.pixels[at]) : std::string_view::npos;
      image.setPixel(x, y, key == std::string_view::npos ? 0u : data.colours[key]);
    }
  }
  return QPixmap::fromImage(image);
}

QIcon AppIcon() {
  QIcon icon;
  QPixmap base = AppIconPixmap();
  icon.addPixmap(base);
  // Larger sizes for task bars and launchers, kept crisp.
  for (int scale : {2, 4, 8})
    icon.addPixmap(base.scaled(base.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation));
  return icon;
}

}  // namespace zv
