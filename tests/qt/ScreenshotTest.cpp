// Pictures of the windows' client areas for a quick look, taken with
// QWidget::grab so they also work offscreen. Runs only when
// ZV_SCREENSHOT_DIR names the folder (scripts/screenshot takes the whole
// screen instead): the main view, the service view with each of the four
// pages, and the about box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <memory>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "res/Resource.h"
#include "ui/qt/QtMainWindow.h"

namespace {

bool Save(QWidget& w, const QString& path) {
  w.show();
  QApplication::processEvents();
  std::printf("%s: %dx%d on a %dx%d screen\n", qPrintable(QDir(path).dirName()), w.width(), w.height(),
              w.screen()->geometry().width(), w.screen()->geometry().height());
  return w.grab().save(path, "PNG");
}

TEST(Screenshot, MainWindowServiceViewAndAboutBox) {
  const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "ZV_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(dir));
  const char* pages[] = {"independ", "series", "parallel", "track"};
  for (bool service : {false, true}) {
    zv::QtShell shell;
    zv::BmpFileLoader images;
    CProductionDlg dlg(shell, images);
    zv::MainWindowOptions options;
    options.service = service;
    zv::QtMainWindow window(dlg, shell, options);
    dlg.AddLog("串口打开失败");
    if (!service) {
      EXPECT_TRUE(Save(window, QDir(dir).filePath("main.png")));
      continue;
    }
    // The pages as they look connected, where they can be used.
    dlg.Window().Enable(zv::res::IDC_TAB, true);
    for (int tab = 0; tab < 4; ++tab) {
      dlg.Window().UserSelect(zv::res::IDC_TAB, tab);
      const QString name = QStringLiteral("service-%1.png").arg(QLatin1String(pages[tab]));
      EXPECT_TRUE(Save(window, QDir(dir).filePath(name))) << name.toStdString();
    }
  }
  zv::AboutBox about(nullptr);
  EXPECT_TRUE(Save(about, QDir(dir).filePath("about.png")));
}

}  // namespace
