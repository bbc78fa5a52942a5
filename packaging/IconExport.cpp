// Writes the tool's icon as a PNG for the desktop entry, at build time.
//   IconExport FILE SIZE
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>

#include "ui/qt/Icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: IconExport FILE SIZE\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int size = std::atoi(argv[2]);
  QPixmap icon = zv::AppIconPixmap().scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation);
  return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
