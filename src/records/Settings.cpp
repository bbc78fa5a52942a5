#include "records/Settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/MachineFolders.h"
#include "platform/UserFolders.h"
#include "platform/Utf8Path.h"

namespace zv::records {
namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// key=value strings: "host=h password=secret dbname=d", values may be quoted.
// sslpassword (the client key's pass phrase) is as secret.
std::string MaskKeywordPassword(std::string_view s) {
  std::string out(s);
  std::size_t pos = 0;
  while ((pos = out.find("password", pos)) != std::string::npos) {
    auto startsWord = [&](std::size_t at) { return at == 0 || out[at - 1] == ' ' || out[at - 1] == '\t'; };
    bool wordStart = startsWord(pos) || (pos >= 3 && out.compare(pos - 3, 3, "ssl") == 0 && startsWord(pos - 3));
    std::size_t eq = pos + 8;
    while (eq < out.size() && out[eq] == ' ') ++eq;
    if (!wordStart || eq >= out.size() || out[eq] != '=') {
      pos += 8;
      continue;
    }
    std::size_t v = eq + 1;
    while (v < out.size() && out[v] == ' ') ++v;
    std::size_t end = v;
    if (end < out.size() && out[end] == '\'') {
      for (++end; end < out.size() && out[end] != '\''; ++end) {
        if (out[end] == '\\') ++end;
      }
      if (end < out.size()) ++end;
    } else {
      while (end < out.size() && out[end] != ' ' && out[end] != '\t') ++end;
    }
    out.replace(v, std::min(end, out.size()) - v, "***");
    pos = v + 3;
  }
  return out;
}

// Up to `digits` decimal digits and nothing else.
std::optional<int> WholeNumber(std::string_view s, std::size_t digits) {
  if (s.empty() || s.size() > digits) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

constexpr std::string_view kFileKeys[] = {"sslrootcert", "sslcrl", "sslcrldir", "sslcert", "sslkey"};

bool IsFileKey(std::string_view key) {
  return std::find(std::begin(kFileKeys), std::end(kFileKeys), key) != std::end(kFileKeys);
}

bool IsAbsolute(std::string_view p) {
  return !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() >= 2 && p[1] == ':'));
}

std::string Joined(std::string_view folder, std::string_view file) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  return out.append(file);
}

// A URL's %XX taken back to their bytes, and bytes put into %XX where the
// URL's own characters would misread them.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Every byte but the unreserved ones and those of `alsoPlain` as %XX.
std::string PercentEncoded(std::string_view s, std::string_view alsoPlain = {}) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~").find(char(c)) != std::string_view::npos ||
                       alsoPlain.find(char(c)) != std::string_view::npos;
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlWithFilesIn(std::string_view url, std::string_view folder) {
  std::string out(url.substr(0, url.find('?')));
  if (out.size() == url.size()) return out;
  std::string_view query = url.substr(out.size() + 1);
  char separator = '?';
  while (true) {
    const std::size_t end = query.find('&');
    std::string_view param = query.substr(0, end);
    const std::size_t eq = param.find('=');
    out += separator;
    const std::string value = eq == std::string_view::npos ? std::string() : PercentDecoded(param.substr(eq + 1));
    if (eq != std::string_view::npos && IsFileKey(param.substr(0, eq)) && !value.empty() && !IsAbsolute(value))
      out.append(param.substr(0, eq + 1)).append(PercentEncoded(Joined(folder, value), "/:\\"));
    else
      out.append(param);
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
    separator = '&';
  }
  return out;
}

// key=value strings, values bare or quoted ('…', with \' and \\).
std::string KeywordsWithFilesIn(std::string_view s, std::string_view folder) {
  std::string out;
  std::size_t i = 0;
  auto spaces = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) out += s[i++];
  };
  while (true) {
    spaces();
    if (i >= s.size()) break;
    const std::size_t keyStart = i;
    while (i < s.size() && s[i] != '=' && s[i] != ' ' && s[i] != '\t') ++i;
    const std::string_view key = s.substr(keyStart, i - keyStart);
    out.append(key);
    spaces();
    if (i >= s.size() || s[i] != '=') continue;  // libpq refuses it; left for libpq to say so
    out += s[i++];
    spaces();
    const std::size_t valueStart = i;
    std::string value;
    if (i < s.size() && s[i] == '\'') {
      for (++i; i < s.size() && s[i] != '\''; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value += s[i];
      }
      if (i < s.size()) ++i;
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        value += s[i++];
      }
    }
    if (IsFileKey(key) && !value.empty() && !IsAbsolute(value)) {
      out += '\'';
      for (char c : Joined(folder, value)) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
      }
      out += '\'';
    } else {
      out.append(s.substr(valueStart, i - valueStart));
    }
  }
  return out;
}

SettingsNote Note(SettingsNote::Kind kind, std::string_view key, const std::string& place, const std::string& other) {
  SettingsNote note;
  note.kind = kind;
  note.key = key;
  note.place = place;
  note.other = other;
  return note;
}

// The folder a file is in; "" for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string WithFilesIn(std::string_view connection, std::string_view folder) {
  if (folder.empty()) return std::string(connection);
  if (connection.find("://") != std::string_view::npos) return UrlWithFilesIn(connection, folder);
  return KeywordsWithFilesIn(connection, folder);
}

std::string DefaultDataDir() {
  const std::string machine = MachineDataFolder();
  return machine.empty() ? DataFolder() : machine;
}
std::string DefaultDatabasePath() { return DefaultDataDir() + "/records.sqlite"; }
std::string DefaultSettingsPath() { return ConfigFolder() + "/zvtool.conf"; }

SettingsSource ReadSettingsFile(const std::string& path) {
  SettingsSource source{path, {}, FolderOf(path)};
  std::ifstream in(PathFromUtf8(path));
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    source.values.emplace_back(Trim(std::string_view(t).substr(0, eq)), Trim(std::string_view(t).substr(eq + 1)));
  }
  return source;
}

Settings LoadSettings(const std::string& path) {
  SettingsPlaces places;
  places.user = ReadSettingsFile(path);
  return LayerSettings(places).settings;
}

LayeredSettings LayerSettings(const SettingsPlaces& places) {
  LayeredSettings out;
  Settings& s = out.settings;
  // The key's value from the first place that sets it, and where; later
  // places' values of that key are noted when they differ.
  static constexpr std::string_view kKeys[] = {"records", "operator", "serial_block", "records_lock_wait_ms",
                                               "station"};
  std::vector<const SettingsSource*> order;
  for (const SettingsSource& m : places.machine) order.push_back(&m);
  order.push_back(&places.user);
  for (std::string_view key : kKeys) {
    const SettingsSource* from = nullptr;
    std::string value;
    for (const SettingsSource* source : order) {
      for (const auto& [k, v] : source->values) {
        if (k != key || v.empty()) continue;
        if (!from) {
          from = source;
          value = v;
        } else if (source == &places.user && v != value) {
          out.notes.push_back(Note(SettingsNote::Kind::UserValueIgnored, key, places.user.where, from->where));
        }
      }
    }
    if (!from) continue;
    if (key == "records") {
      s.recordsOff = IsRecordsOff(value);
      // Files the setting names are those beside the place that names it,
      // wherever the tool is started.
      s.recordsUrl = s.recordsOff ? std::string() : WithFilesIn(value, from->folder);
      s.recordsFrom = from->where;
      // The machine's password goes to the machine's server only.
      const bool machines = from != &places.user;
      if (machines && !s.recordsOff && !places.machineServerCa.empty() &&
          value.find("sslrootcert") == std::string::npos)
        s.recordsUrl = WithParameter(s.recordsUrl, "sslrootcert", places.machineServerCa);
      if (machines && !s.recordsOff && !places.machinePassword.empty() && MaskPassword(value) == value)
        s.recordsUrl = WithPassword(s.recordsUrl, places.machinePassword);
    } else if (key == "operator") {
      s.operatorName = value;
    } else if (key == "serial_block") {
      // A number from 1 to 999; anything else keeps the default.
      if (auto n = WholeNumber(value, 3); n && *n >= 1) s.serialBlock = *n;
    } else if (key == "records_lock_wait_ms") {
      if (auto n = WholeNumber(value, 6)) s.lockWaitMs = *n;
    } else if (key == "station") {
      s.station = value;
    }
  }
  return out;
}

SettingsPlaces DefaultSettingsPlaces(std::vector<SettingsNote>* notes) {
  SettingsPlaces places;
  InstalledValues installed = InstalledMachineSettings();
  const std::string file = MachineSettingsFile();
  // The installer's values name their files as the machine's file would.
  if (!installed.values.empty())
    places.machine.push_back({installed.where, std::move(installed.values), FolderOf(file)});
  if (!file.empty()) places.machine.push_back(ReadSettingsFile(file));
  places.user = ReadSettingsFile(DefaultSettingsPath());
  if (std::string ca = MachineServerCaFile(); !ca.empty() && std::filesystem::exists(PathFromUtf8(ca)))
    places.machineServerCa = std::move(ca);
  MachineSecret secret = MachineServerPassword();
  if (!secret.problem.empty() && notes) {
    SettingsNote note;
    note.kind = secret.openToAll ? SettingsNote::Kind::PasswordOpenToAll : SettingsNote::Kind::PasswordUnusable;
    note.place = secret.where;
    note.used = secret.found;
    note.detail = secret.problem;
    notes->push_back(std::move(note));
  }
  if (secret.found) places.machinePassword = std::move(secret.value);
  return places;
}

std::vector<std::string> SettingsPlaceNames() {
  std::vector<std::string> names;
  if (InstalledValues installed = InstalledMachineSettings(); !installed.where.empty())
    names.push_back(installed.where);
  if (std::string file = MachineSettingsFile(); !file.empty()) names.push_back(std::move(file));
  names.push_back(DefaultSettingsPath());
  return names;
}

LayeredSettings LoadLayeredSettings() {
  std::vector<SettingsNote> notes;
  SettingsPlaces places = DefaultSettingsPlaces(&notes);
  LayeredSettings out = LayerSettings(places);
  // A user's record from before the machine had its folder is not read or
  // sent on any more: said until it is moved away.
  const std::string machine = MachineDataFolder();
  const std::string own = DataFolder() + "/records.sqlite";
  std::error_code ec;
  if (!machine.empty() && std::filesystem::exists(PathFromUtf8(own), ec))
    notes.push_back(Note(SettingsNote::Kind::UserRecordLeftBehind, {}, own, machine + "/records.sqlite"));
  out.notes.insert(out.notes.begin(), notes.begin(), notes.end());
  return out;
}

std::string NoteText(const SettingsNote& note) {
  switch (note.kind) {
    case SettingsNote::Kind::UserValueIgnored:
      return note.key + "= in " + note.place + " is ignored: " + note.other + " sets it for every user of this PC";
    case SettingsNote::Kind::UserRecordLeftBehind:
      return "the record " + note.place + " is this user's from before this PC kept one for every user (" + note.other +
             "); it is no longer read, and rows in it not yet on the line's server stay there";
    case SettingsNote::Kind::PasswordOpenToAll:
    case SettingsNote::Kind::PasswordUnusable: break;
  }
  return note.detail;
}

std::string WithPassword(std::string_view c, std::string_view password) {
  return WithParameter(c, "password", password);
}

std::string WithParameter(std::string_view c, std::string_view key, std::string_view password) {
  std::string out(c);
  if (c.find("://") != std::string_view::npos) {
    // A query parameter, every byte but the unreserved ones escaped.
    out += c.find('?') == std::string_view::npos ? "?" : "&";
    out += std::string(key) + "=" + PercentEncoded(password);
    return out;
  }
  out += " " + std::string(key) + "='";
  for (char ch : password) {
    if (ch == '\\' || ch == '\'') out += '\\';
    out += ch;
  }
  return out + "'";
}

bool IsRecordsOff(std::string_view value) {
  if (value.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return lower(value[0]) == 'o' && lower(value[1]) == 'f' && lower(value[2]) == 'f';
}

std::string MaskPassword(std::string_view c) {
  std::size_t scheme = c.find("://");
  if (scheme == std::string_view::npos) return MaskKeywordPassword(c);
  std::string out(c);
  // postgresql://user:secret@host/db — the password sits between the first
  // ':' of the authority and its last '@' (a password may itself hold '@').
  std::size_t authority = scheme + 3;
  std::size_t authorityEnd = out.find_first_of("/?#", authority);
  if (authorityEnd == std::string::npos) authorityEnd = out.size();
  std::size_t at = out.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::string::npos && at >= authority) {
    std::size_t colon = out.find(':', authority);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // …?password=secret&…
  std::size_t query = out.find('?');
  while (query != std::string::npos) {
    std::size_t key = query + 1;
    std::size_t next = out.find('&', key);
    std::string_view param =
        std::string_view(out).substr(key, next == std::string::npos ? std::string::npos : next - key);
    const std::size_t name = param.substr(0, 9) == "password=" ? 9 : param.substr(0, 12) == "sslpassword=" ? 12 : 0;
    if (name) {
      out.replace(key + name, param.size() - name, "***");
      next = out.find('&', key);
    }
    query = next;
  }
  return out;
}

}  // namespace zv::records
