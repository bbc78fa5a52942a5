#include "ui/qt/QtFrontEnd.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/ProductionDlg.h"
#include "app/SettingsNotes.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "texts/SettingsText.h"
#include "ui/qt/FileChooser.h"
#include "ui/qt/Icon.h"
#include "ui/qt/QtMainWindow.h"
#include "ui/qt/StationWindow.h"

namespace zv {

bool LoadChineseTranslation() {
  UseChineseLocale();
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

  // A termination signal ends the run as closing the window does: the
  // transfers are cancelled and their workers joined first.
  int signalled = 0;
  std::unique_ptr<QSocketNotifier> onSignal;
  auto watchSignals = [&](std::function<void()> close) {
    if (!options.stopSignals || options.stopSignals->Fd() < 0) return;
    onSignal = std::make_unique<QSocketNotifier>(options.stopSignals->Fd(), QSocketNotifier::Read);
    QObject::connect(onSignal.get(), &QSocketNotifier::activated, [&, close] {
      if (int sig = options.stopSignals->Take(); sig && !signalled) {
        signalled = sig;
        close();
      }
    });
  };

  if (options.station) {
    StationWindowOptions stationOptions;
    stationOptions.record = options.record;
    stationOptions.link = options.stationLink;
    stationOptions.startLines = SettingsNoteLines(options.settingsNotes);
    StationWindow station(stationOptions);
    station.show();
    // The station's jobs are cancelled and joined as the window goes; the
    // last window closed ends the loop.
    watchSignals([&station] { station.CloseOnSignal(); });
    int rc = app.exec();
    return signalled ? 128 + signalled : rc;
  }

  BmpFileLoader images;
  QtShell shell;
  CProductionDlg dlg(shell, images, options.link);
  dlg.SetRecord(options.record);
  dlg.SetStartLines(SettingsNoteLines(options.settingsNotes));
  {
    MainWindowOptions windowOptions;
    windowOptions.service = options.service;
    windowOptions.stationLink = options.stationLink;
    QtMainWindow window(dlg, shell, windowOptions);
    if (!options.port.empty()) dlg.PreselectPort(options.port);
    // Without a question, unlike the close box: nobody is there to answer.
    if (options.stopSignals) window.CloseOnSignalsOf(*options.stopSignals);
    window.exec();
    signalled = window.Signalled();
  }
  return signalled ? 128 + signalled : 0;
}

void ShowStartError(int& argc, char** argv, const std::string& line) {
  if (!QApplication::instance()) {
    // Without a display, or on a platform nobody looks at (offscreen,
    // minimal), nobody could answer the box: standard error has said it.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) ||
        platform.startsWith("offscreen") || platform.startsWith("minimal"))
      return;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    ShowStartError(argc, argv, line);
    return;
  }
  QMessageBox box(
      QMessageBox::Critical,
      QString::fromUtf8(res::MainDialog().caption.data(), static_cast<qsizetype>(res::MainDialog().caption.size())),
      QString::fromUtf8(text::kSettingsStopTool) + QLatin1Char('\n') + QString::fromStdString(line), QMessageBox::Ok);
  const std::string ok(res::String(res::IDS_OK));
  box.button(QMessageBox::Ok)->setText(QString::fromStdString(ok));
  box.exec();
}

void PrepareConsole() {}

int RunFrontEnd(int& argc, char** argv, const FrontEndOptions& options) { return RunQtFrontEnd(argc, argv, options); }

}  // namespace zv
