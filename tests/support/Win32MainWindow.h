// The main window as the Win32 window tests drive it: the real dialog over a
// scripted instrument, with the options the test gives.
#pragma once

#include <memory>
#include <utility>

#include "app/ProductionDlg.h"
#include "production/ImageLoader.h"
#include "support/ScriptedPeer.h"
#include "ui/win32/Win32FrontEnd.h"

namespace zvtest {

struct Win32MainWindow {
  explicit Win32MainWindow(zv::FrontEndOptions frontEnd = {},
                           std::shared_ptr<ScriptedPeer> instrument = std::make_shared<ScriptedPeer>(),
                           zv::LinkTimeouts timeouts = {})
      : peer(std::move(instrument)),
        options(std::move(frontEnd)),
        dlg(shell, *images, zv::LinkSetup{ScriptedPeer::Factory(peer), timeouts}),
        window(dlg, shell, options) {}

  // Picks the scripted instrument's port, as the system's list would show it.
  bool PickPort() {
    dlg.Window().AddString(zv::res::IDC_PORT, "COM9");
    return dlg.Window().UserSelect(zv::res::IDC_PORT, dlg.Window().Count(zv::res::IDC_PORT) - 1);
  }

  std::shared_ptr<ScriptedPeer> peer;
  zv::FrontEndOptions options;
  std::unique_ptr<zv::ImageLoader> images = zv::MakeImageLoader();
  zv::win::Win32Shell shell;
  CProductionDlg dlg;
  zv::win::MainDialog window;
};

}  // namespace zvtest
