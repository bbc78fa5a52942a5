// Pictures of the windows for review, taken with QWidget::grab so they also
// work offscreen. Runs only when ZV_SCREENSHOT_DIR names the folder
// (scripts/screenshot sets it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <memory>

#include "app/ProductionDlg.h"
#include "platform/qt/QtImageLoader.h"
#include "ui/qt/QtMainWindow.h"

namespace {

bool Save(QWidget& w, const QString& path) {
  w.show();
  QApplication::processEvents();
  return w.grab().save(path, "PNG");
}

TEST(Screenshot, MainWindowServiceViewAndAboutBox) {
  const QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "ZV_SCREENSHOT_DIR not set";
  ASSERT_TRUE(QDir().mkpath(dir));
  for (bool service : {false, true}) {
    zv::QtShell shell;
    zv::QtImageLoader images;
    CProductionDlg dlg(shell, images);
    zv::MainWindowOptions options;
    options.service = service;
    zv::QtMainWindow window(dlg, shell, options);
    dlg.AddLog("串口打开失败");
    const QString name = service ? "main-service.png" : "main.png";
    EXPECT_TRUE(Save(window, QDir(dir).filePath(name))) << name.toStdString();
  }
  zv::AboutBox about(nullptr);
  EXPECT_TRUE(Save(about, QDir(dir).filePath("about.png")));
}

}  // namespace
