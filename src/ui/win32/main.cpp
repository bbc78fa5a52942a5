// zvtool.exe: the window and scripted mode. The command line's verbs are
// the Linux build's (their parser is Qt's).
//   zvtool                  the window
//   zvtool --service        the window with every control the templates hide
//   zvtool --script FILE|-  scripted mode, no display
//   zvtool --trace FILE     every frame and reply, time-stamped, to FILE
//   zvtool --port COMn      COMn preselected in the port list
//   zvtool --stats          scripted mode: message figures on standard error at the end
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/ScriptRunner.h"
#include "link/WireTrace.h"
#include "platform/ImageLoader.h"
#include "platform/SignalWatcher.h"
#include "ui/FrontEnd.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: zvtool [--service] [--port COMn] [--trace FILE] [--script FILE|-] [--stats]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  zv::PrepareConsole();
  zv::FrontEndOptions options;
  std::string script, trace;
  bool scripted = false, stats = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--service")) {
      options.service = true;
    } else if (!std::strcmp(argv[i], "--station")) {
      options.station = true;
    } else if (!std::strcmp(argv[i], "--script") && i + 1 < argc) {
      scripted = true;
      script = argv[++i];
    } else if (!std::strcmp(argv[i], "--stats")) {
      stats = true;
    } else if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
      options.port = argv[++i];
    } else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc) {
      trace = argv[++i];
    } else {
      return Usage();
    }
  }

  zv::WireTrace wireTrace;
  if (!trace.empty()) {
    if (!wireTrace.Open(trace)) {
      std::fprintf(stderr, "zvtool: cannot write the trace file %s\n", trace.c_str());
      return 1;
    }
    options.link.trace = [&wireTrace](char dir, std::span<const std::uint8_t> bytes) { wireTrace.Record(dir, bytes); };
  }

  // Made before any thread: a console's Ctrl+C closes the window.
  zv::SignalWatcher signals;
  options.stopSignals = &signals;
  if (!scripted) return zv::RunFrontEnd(argc, argv, options);

  auto images = zv::MakeImageLoader();
  zv::ScriptRunner runner(std::cout, std::cerr, *images, options.link);
  if (stats) runner.EnableStats();
  runner.CloseOnSignals(signals);
  auto in = zv::ScriptRunner::OpenScript(script);
  if (!in) {
    std::fprintf(stderr, "zvtool: cannot read the script %s\n", script.c_str());
    return 1;
  }
  return runner.Run(std::move(in));
}
