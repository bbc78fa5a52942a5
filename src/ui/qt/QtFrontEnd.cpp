#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <cstdio>

#include "app/ProductionDlg.h"
#include "platform/qt/QtImageLoader.h"
#include "ui/qt/Icon.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/StationWindow.h"

namespace zv {

int RunQtFrontEnd(int& argc, char** argv, const FrontEndOptions& options) {
  // Qt aborts the process when it finds no display; say what to do instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "zvtool: no display; run under a desktop session, or use --script for scripted mode\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setWindowIcon(AppIcon());

  if (options.station) {
    StationWindow station;
    station.show();
    return app.exec();
  }

  QtImageLoader images;
  QtShell shell;
  CProductionDlg dlg(shell, images);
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
