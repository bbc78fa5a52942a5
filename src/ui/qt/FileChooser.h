// The open-file dialog of every Qt window of the tool: the tool's filter for
// the kind of file, and the folder of the last file chosen in any of them.
#pragma once

#include <optional>
#include <string>

#include "dialog/Shell.h"

class QWidget;

namespace zv {

// Where the tool keeps what it remembers across runs (QSettings).
inline constexpr const char* kSettingsOrganisation = "zvtool";
inline constexpr const char* kSettingsApplication = "zvtool";

// Qt's texts that depend on the locale (the file types' descriptions) in
// Chinese; the front end calls it at start, with Qt's translation.
void UseChineseLocale();

// Modal over `parent`. Full path of the chosen file, nullopt when cancelled.
std::optional<std::string> ChooseFileOver(QWidget* parent, const FileDialogSpec& spec);

}  // namespace zv
