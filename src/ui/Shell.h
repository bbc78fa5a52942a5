// What a window needs from the front end that hosts it (Qt or headless):
// a thread-safe message post, the file chooser, modal boxes and the end of
// the modal run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zv {

struct FileDialogSpec {
  std::string defaultExt;   // added to a name typed without extension
  std::string initialName;  // shown in the name field, e.g. "ZV40*.hex"
  std::string filterText;   // the one entry of the filter list
  std::string pattern;      // its pattern, e.g. "*.HEX"
};

// Window messages; WM_USER as on the original platform.
inline constexpr unsigned WM_USER = 0x0400;

class Shell {
 public:
  virtual ~Shell() = default;
  // Queues a message for the window; any thread. Handled in order on the UI thread.
  virtual void Post(unsigned msg, std::intptr_t wparam = 0) = 0;
  // Full path of the chosen file, nullopt when cancelled.
  virtual std::optional<std::string> ChooseFile(const FileDialogSpec& spec) = 0;
  virtual void RunAboutBox() = 0;
  // Ends the modal run of the main window.
  virtual void EndDialog(int result) = 0;
};

}  // namespace zv
