// Writes the tool's icon for the desktop at build time: a PNG of SIZE pixels,
// or, for a FILE ending in .svg, the pixel map as a scalable picture (one
// square per pixel, so it stays crisp at any size).
//   IconExport FILE SIZE
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/Icon.h"

namespace {

bool WriteSvg(const QString& path, const QImage& image) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\"" << image.height()
      << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height() << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < image.height(); ++y) {
    // Runs of one colour in a row become one rectangle.
    for (int x = 0; x < image.width();) {
      const QRgb c = image.pixel(x, y);
      int end = x + 1;
      while (end < image.width() && image.pixel(end, y) == c) ++end;
      if (qAlpha(c) > 0) {
        out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
            << QColor(c).name(QColor::HexRgb) << '"';
        if (qAlpha(c) < 255) out << " fill-opacity=\"" << QString::number(qAlpha(c) / 255.0, 'f', 3) << '"';
        out << "/>\n";
      }
      x = end;
    }
  }
  out << "</svg>\n";
  return out.status() == QTextStream::Ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: IconExport FILE SIZE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  const QPixmap base = zv::AppIconPixmap();
  if (path.endsWith(QLatin1String(".svg"))) return WriteSvg(path, base.toImage()) ? 0 : 1;
  const int size = std::atoi(argv[2]);
  // Whole multiples of the pixel map stay sharp; other sizes are smoothed.
  const bool whole = size % base.width() == 0;
  QPixmap icon =
      base.scaled(size, size, Qt::KeepAspectRatio, whole ? Qt::FastTransformation : Qt::SmoothTransformation);
  return icon.save(path, "PNG") ? 0 : 1;
}
