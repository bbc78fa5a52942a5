#include "records/Settings.h"

#include <algorithm>
#include <fstream>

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
std::string MaskKeywordPassword(std::string_view s) {
  std::string out(s);
  std::size_t pos = 0;
  while ((pos = out.find("password", pos)) != std::string::npos) {
    bool wordStart = pos == 0 || out[pos - 1] == ' ' || out[pos - 1] == '\t';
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

}  // namespace

std::string DefaultDataDir() { return DataFolder(); }
std::string DefaultDatabasePath() { return DefaultDataDir() + "/records.sqlite"; }
std::string DefaultSettingsPath() { return ConfigFolder() + "/zvtool.conf"; }

Settings LoadSettings(const std::string& path) {
  Settings s;
  std::ifstream in(PathFromUtf8(path));
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(std::string_view(t).substr(0, eq));
    const std::string value = Trim(std::string_view(t).substr(eq + 1));
    if (key == "records") {
      s.recordsOff = IsRecordsOff(value);
      s.recordsUrl = s.recordsOff ? std::string() : value;
    } else if (key == "operator") {
      s.operatorName = value;
    } else if (key == "serial_block") {
      // A number from 1 to 999; anything else keeps the default.
      if (auto n = WholeNumber(value, 3); n && *n >= 1) s.serialBlock = *n;
    } else if (key == "records_lock_wait_ms") {
      if (auto n = WholeNumber(value, 6)) s.lockWaitMs = *n;
    }
  }
  return s;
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
    if (param.substr(0, 9) == "password=") {
      out.replace(key + 9, param.size() - 9, "***");
      next = out.find('&', key);
    }
    query = next;
  }
  return out;
}

}  // namespace zv::records
