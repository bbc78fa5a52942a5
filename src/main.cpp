// zvtool: the production and service tool, on Linux and Windows alike.
// `zvtool --help` lists the window's options, scripted mode and the verbs
// that run without a display.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/FrontEnd.h"
#include "app/ProductionDlg.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/Wiring.h"
#include "link/WireTrace.h"
#include "platform/Host.h"
#include "platform/SignalWatcher.h"
#include "platform/Terminal.h"
#include "platform/Utf8.h"
#include "production/ImageLoader.h"
#include "records/Record.h"
#include "records/Settings.h"
#include "ui/script/ScriptRunner.h"

namespace {

// Output that cannot be written (a full disk, a closed pipe) is a failure,
// said on standard error: exit 8, as for every verb.
int PrintOrFail(const std::string& text, const char* what) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int why = errno;
  std::fprintf(stderr, "zvtool: %s cannot be written to standard output (%s)\n", what,
               why ? std::generic_category().message(why).c_str() : "write failed");
  return zv::cli::ExitCode(zv::cli::Status::Interrupted);
}

}  // namespace

int main(int argc, char** argv) {
  zv::PrepareConsole();
  std::vector<std::string> args(argv + 1, argv + argc);
  zv::cli::Parsed parsed = zv::cli::ParseCommandLine(args);
  // A closed output is told as a failed write, which every mode handles,
  // not as a signal that ends the tool mid-transfer.
  zv::IgnoreBrokenPipe();
  if (parsed.kind == zv::cli::Parsed::Kind::Help) return PrintOrFail(zv::cli::HelpText(), "the help");
  if (parsed.kind == zv::cli::Parsed::Kind::Version) return PrintOrFail(zv::cli::VersionText(), "the version");
  if (parsed.kind == zv::cli::Parsed::Kind::Error) {
    // The words quoted are the user's, shown with their control characters made visible.
    std::fprintf(stderr, "zvtool: %s\n(zvtool --help lists the verbs and options)\n",
                 zv::VisibleText(parsed.error).c_str());
    return zv::cli::ExitCode(zv::cli::Status::Usage);
  }
  const zv::cli::Invocation& inv = parsed.invocation;
  zv::IgnoreFileSizeLimitSignal();
  if (!inv.verb.empty()) {
    return zv::cli::FindVerb(inv.verb)->run(inv);
  }
  // The window and scripted mode keep the record as the verbs do: a server
  // setting that is none is a wrong command line, told before anything runs.
  // The window says both where its operator sees them too: started from a
  // shortcut, nobody reads standard error.
  std::vector<zv::records::SettingsNote> notes;
  std::string settingsError;
  const std::optional<zv::records::Settings> settings = zv::cli::ReadSettings(inv, "zvtool", &notes, &settingsError);
  if (!settings) {
    if (!inv.script) zv::ShowStartError(argc, argv, settingsError);
    return zv::cli::ExitCode(zv::cli::Status::Usage);
  }

  zv::FrontEndOptions options;
  options.settingsNotes = std::move(notes);
  options.service = inv.service;
  options.station = inv.station;
  if (!inv.ports.empty()) options.port = inv.ports.front();

  zv::WireTrace wireTrace;
  // As for the verbs: a trace that cannot be written is a wrong command
  // line, told before any window opens.
  if (!zv::cli::OpenTrace(inv, wireTrace)) return zv::cli::ExitCode(zv::cli::Status::Usage);
  if (inv.trace) {
    // Said once on standard error, whichever thread's frame met it; the run
    // then ends with the status of a file the tool could not write.
    wireTrace.OnFailed([path = *inv.trace](const std::string& why) {
      std::fprintf(stderr, "zvtool: %s\n", zv::cli::TraceLostText(zv::VisibleText(path), why).c_str());
      std::fflush(stderr);
    });
    options.link.trace = [&wireTrace](char dir, std::span<const std::uint8_t> bytes) { wireTrace.Record(dir, bytes); };
  }
  // The line's problems (a write the port took short) go to standard output
  // in the window, the station and scripted mode, as the tool has always
  // printed them; the verbs make them events of their own.
  options.link.warn = [](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  };
  options.stationLink = [&options, &wireTrace, traced = inv.trace.has_value()](const std::string& port) {
    zv::LinkSetup setup = options.link;
    if (traced)
      setup.trace = [&wireTrace, port](char dir, std::span<const std::uint8_t> bytes) {
        wireTrace.Record(dir, bytes, port);
      };
    return setup;
  };

  // Made before any thread: a termination signal closes the window.
  zv::SignalWatcher signals;
  options.stopSignals = &signals;

  // The production record: after the signal watcher, so that its delivery
  // thread, too, leaves termination signals to it.
  auto record = zv::cli::OpenRecord(inv, *settings, zv::cli::RecordFor::Window);
  options.record = record.get();
  int rc;
  if (inv.script) {
    auto loader = zv::MakeImageLoader();
    zv::ImageLoader& images = *loader;
    zv::ScriptRunner runner(std::cout, std::cerr, images, options.link);
    if (inv.stats) runner.EnableStats();
    runner.CloseOnSignals(signals);
    runner.Window().SetRecord(record.get());
    auto in = zv::ScriptRunner::OpenScript(*inv.script);
    if (!in) {
      std::fprintf(stderr, "zvtool: cannot read the script %s\n", inv.script->c_str());
      return zv::cli::ExitCode(zv::cli::Status::LocalFile);
    }
    rc = runner.Run(std::move(in));
  } else {
    rc = zv::RunFrontEnd(argc, argv, options);
  }
  if (rc == 0 && wireTrace.Failed()) rc = zv::cli::ExitCode(zv::cli::Status::LocalFile);
  return rc;
}
