// What the command line sets up before the window or a verb runs, in one
// place: the settings file read and its line's server checked, the trace
// file opened, the record opened. main() wires the window with them and
// each verb takes those it needs, in its own order (a trace that cannot be
// written is said before anything else a verb finds wrong). Each says its
// failure on standard error itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Invocation.h"
#include "link/WireTrace.h"
#include "records/Record.h"
#include "records/Settings.h"

namespace zv::cli {

// Checks the line's server of a front end that keeps the record: --records
// (unless "off"), else records= of `settings`, read from `settingsPath`.
// False, with the reason in *why, when it is not a server setting (the
// usage error of a wrong command line or settings file). *warning: said
// once when the password is typed in --records, where other users see it.
bool CheckLineServer(const Invocation& inv, const records::Settings& settings, const std::string& settingsPath,
                     std::string* why, std::string* warning);

// The settings, read once (the machine's, then the user's file for what
// the machine's leave unset; each user value so ignored said on standard
// error), its line's server checked: a wrong one is said under `who`
// ("zvtool", "zvtool records") and nothing returned. A window shows them
// too: the notes into *notes, the wrong setting's line into *error.
std::optional<records::Settings> ReadSettings(const Invocation& inv, std::string_view who = "zvtool",
                                              std::vector<records::SettingsNote>* notes = nullptr,
                                              std::string* error = nullptr);

// The line's server a verb that reads the record reads (records, report):
// --records (off: none, this station's file only), else the settings
// file's; empty: none. Nothing when the setting is wrong (said).
std::optional<std::string> ServerToRead(const Invocation& inv, std::string_view who);

// --trace opened into `trace` (nothing when not given). False, said, when
// it cannot be written: a wrong command line.
bool OpenTrace(const Invocation& inv, WireTrace& trace);
// What is said, once, when a frame could not be added to the open trace.
std::string TraceLostText(const std::string& path, const std::string& why);

// The record, in the same place for the window and the verbs: --records,
// else the settings file's server, and always the station's own SQLite
// file. A verb's says when it waits for a lock and when it is off, and
// leaves its rows' delivery to the verb's end.
enum class RecordFor { Window, Verb };
std::unique_ptr<records::Record> OpenRecord(const Invocation& inv, const records::Settings& settings, RecordFor use);

}  // namespace zv::cli
