#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

#include "app/ProductionDlg.h"
#include "platform/qt/QtImageLoader.h"
#include "ui/qt/Icon.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/StationWindow.h"

namespace zv {

bool LoadChineseTranslation() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

int RunQtFrontEnd(int& argc, char** argv, const FrontEndOptions& options) {
  // Qt aborts the process when it finds no display; say what to do instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "zvtool: no display; run under a desktop session, or use --script for scripted mode\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setWindowIcon(AppIcon());
  // Without the translation the tool still works, in Qt's English.
  if (!LoadChineseTranslation()) std::fprintf(stderr, "zvtool: Qt's Chinese translation is not installed\n");

  if (options.station) {
    StationWindow station;
    station.show();
    return app.exec();
  }

  QtImageLoader images;
  QtShell shell;
  CProductionDlg dlg(shell, images, options.link);
  {
    MainWindowOptions windowOptions;
    windowOptions.service = options.service;
    QtMainWindow window(dlg, shell, windowOptions);
    if (!options.port.empty()) dlg.PreselectPort(options.port);
    window.exec();
  }
  return 0;
}

}  // namespace zv
