/*
 * Turns settings notes into log text: the note's kind picks the wording, and only the fields that
 * wording uses are passed on.
 */
#include "app/SettingsNotes.h"

#include "texts/SettingsText.h"

namespace zv {

std::vector<std::string> SettingsNoteLines(const std::vector<records::SettingsNote>& notes) {
  using Kind = records::SettingsNote::Kind;
  std::vector<std::string> lines;
  for (const records::SettingsNote& n : notes) {
    // There is no default: a kind without a case here adds no line, so a new kind needs its own.
    switch (n.kind) {
      case Kind::UserValueIgnored: lines.push_back(text::SettingIgnoredLine(n.key, n.place, n.other)); break;
      case Kind::PasswordOpenToAll: lines.push_back(text::PasswordOpenToAllLine(n.place, n.used)); break;
      case Kind::PasswordUnusable: lines.push_back(text::PasswordUnusableLine(n.place)); break;
      case Kind::UserRecordLeftBehind: lines.push_back(text::RecordLeftBehindLine(n.place, n.other)); break;
    }
  }
  return lines;
}

}  // namespace zv
