// The Qt Widgets front end of the tool.
#pragma once

namespace zv {

struct FrontEndOptions {
  bool service = false;  // show the controls the templates create hidden
};

// Runs the main window until it closes; returns the process exit code.
int RunQtFrontEnd(int& argc, char** argv, const FrontEndOptions& options);

}  // namespace zv
