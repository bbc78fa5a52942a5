/*
 * Turns a parsed command line and the settings file into checked settings, an open trace and an
 * open record. ServerToRead goes through ReadSettings, which runs CheckLineServer, so a wrong
 * server setting is reported in one place. The settings that come back are then handed to
 * OpenRecord, which lays the command line's values over them. A wrong setting or trace file comes
 * back as an empty optional or false, and the caller decides what that means for the run.
 */
#include "cli/Wiring.h"

#include <chrono>
#include <cstdio>

#include "platform/Host.h"
#include "platform/Utf8.h"
#include "records/RecordStore.h"
#include "texts/RecordText.h"

namespace zv::cli {

bool CheckLineServer(const Invocation& inv, const records::Settings& settings, const std::string& settingsPath,
                     std::string* why, std::string* warning) {
  warning->clear();
  const bool typed = inv.recordsUrl.has_value();
  // Returns before the settings file's server is looked at, so a wrong records= there does not
  // stop a run that switches the record off.
  if (typed && records::IsRecordsOff(*inv.recordsUrl)) return true;
  const std::string& url = typed ? *inv.recordsUrl : settings.recordsUrl;
  bool password = false;
  std::string reason;
  // The reason is prefixed with where the value came from: the option, or the file named by
  // recordsFrom, with settingsPath standing in when that is empty.
  if (!records::CheckServerSetting(url, &reason, &password)) {
    *why = (typed ? "--records: "
                  : "records= in " + (settings.recordsFrom.empty() ? settingsPath : settings.recordsFrom) + ": ") +
           reason;
    return false;
  }
  if (typed && password)
    *warning =
        "the password in --records is visible to other users in the process list; keep it in the settings file "
        "(records=), in PGPASSWORD or in a libpq password file (PGPASSFILE) instead";
  return true;
}

std::optional<records::Settings> ReadSettings(const Invocation& inv, std::string_view who,
                                              std::vector<records::SettingsNote>* notes, std::string* error) {
  const std::string path = records::DefaultSettingsPath();
  const records::LayeredSettings layered = records::LoadLayeredSettings();
  const records::Settings& settings = layered.settings;
  std::string why, warning;
  const std::string w(who);
  for (const records::SettingsNote& note : layered.notes)
    std::fprintf(stderr, "%s: %s\n", w.c_str(), VisibleText(records::NoteText(note)).c_str());
  // Copied before the server check, so the caller has the notes even when nothing is returned.
  if (notes) *notes = layered.notes;
  if (!CheckLineServer(inv, settings, path, &why, &warning)) {
    std::fprintf(stderr, "%s: %s\n", w.c_str(), VisibleText(why).c_str());
    // Written on failure only; on success the caller's string keeps what it held.
    if (error) *error = why;
    return std::nullopt;
  }
  if (!warning.empty()) std::fprintf(stderr, "%s: warning: %s\n", w.c_str(), VisibleText(warning).c_str());
  return settings;
}

std::optional<std::string> ServerToRead(const Invocation& inv, std::string_view who) {
  const std::optional<records::Settings> settings = ReadSettings(inv, who);
  if (!settings) return std::nullopt;
  if (!inv.recordsUrl) return settings->recordsUrl;
  // "Off" becomes an empty string, distinct from nullopt, which here means a wrong setting.
  return records::IsRecordsOff(*inv.recordsUrl) ? std::string() : *inv.recordsUrl;
}

bool OpenTrace(const Invocation& inv, WireTrace& trace) {
  if (!inv.trace) return true;
  std::string why;
  if (trace.Open(*inv.trace, &why)) return true;
  std::fprintf(stderr, "zvtool: %s\n", VisibleText("cannot write the trace file " + *inv.trace + ": " + why).c_str());
  return false;
}

std::string TraceLostText(const std::string& path, const std::string& why) {
  return "the trace file " + path + " cannot be written (" + why + "); the frames from here on are not in it";
}

std::unique_ptr<records::Record> OpenRecord(const Invocation& inv, const records::Settings& settings, RecordFor use) {
  records::RecordConfig config = records::RecordConfigFrom(settings, inv.recordsUrl, HostName());
  if (inv.operatorName) config.operatorName = *inv.operatorName;
  if (use == RecordFor::Verb) {
    config.closeGrace = std::chrono::milliseconds(0);  // the verb gives the rows their moment at its end
    // Copied into the callback by value, because the local config is gone once this function
    // returns.
    const long long wait = config.lockWait.count();
    config.onLockWait = [wait] {
      std::fprintf(stderr, "zvtool: %s\n", text::RecordLockWaitLine(wait).c_str());
      std::fflush(stderr);
    };
  }
  std::string error;
  auto record = records::Record::Open(config, &error);
  if (use == RecordFor::Window && !error.empty())
    std::fprintf(stderr, "zvtool: %s%s\n", text::kRecordCannotOpen, error.c_str());
  if (use == RecordFor::Verb && config.off) std::fprintf(stderr, "zvtool: %s\n", text::kRecordsOff);
  return record;
}

}  // namespace zv::cli
