// What a window needs from the front end that hosts it (Qt, Win32 or
// headless): a thread-safe message post, the file chooser, modal boxes, a
// wait on the instrument that keeps the window alive, and the end of the
// modal run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zv {

struct FileDialogSpec {
  std::string defaultExt;   // added to a name typed without extension
  std::string initialName;  // shown in the name field, e.g. "ZV40*.hex"
  std::string filterText;   // the one entry of the filter list
  std::string pattern;      // its pattern, e.g. "*.HEX"
};

// The tool's choosers, the same in every window that picks these files.
inline const FileDialogSpec kFirmwareChooser{"HEX", "ZV40*.hex", "Executable Files (*.hex) ", "*.HEX"};
inline const FileDialogSpec kPictureChooser{"bmp", "*.bmp", "Executable Files (*.bmp)", "*.bmp"};
inline const FileDialogSpec kTestPlanChooser{"yaml", "*.yaml", "Test plans (*.yaml)", "*.yaml"};

// Window messages; WM_USER as on the original platform.
inline constexpr unsigned WM_USER = 0x0400;

class Shell {
 public:
  virtual ~Shell() = default;
  // Queues a message for the window; any thread. Handled in order on the UI thread.
  virtual void Post(unsigned msg, std::intptr_t wparam = 0) = 0;
  // A line for whoever looks after the tool, not for the operator (a file's
  // fault in the tool's own words, a row the line's server refused):
  // standard error, after "zvtool: ". Any thread.
  virtual void Notice(const std::string& line) = 0;
  // Full path of the chosen file, nullopt when cancelled.
  virtual std::optional<std::string> ChooseFile(const FileDialogSpec& spec) = 0;
  virtual void RunAboutBox() = 0;
  // Ends the modal run of the main window.
  virtual void EndDialog(int result) = 0;

  // A yes/no question in a modal box with the window's title, the buttons
  // "确定" and "取消", "取消" the default (Enter and Escape answer no). True
  // for "确定". Without a display (scripted mode) the answer is yes, so a
  // script that closes the window mid-transfer still closes it.
  virtual bool Confirm(const std::string& question) {
    (void)question;
    return true;
  }

  // The rework question: a serial number the record holds for another
  // unit is written again only when a person says so. As Confirm, 取消 the
  // default, but without a display the answer is no.
  virtual bool ConfirmRework(const std::string& question) {
    (void)question;
    return false;
  }

  // A test plan's question to the operator, with the buttons "通过" and
  // "不通过": true for PASS, false for FAIL, nullopt when nobody answered
  // (no display and no answer given, or the box closed unanswered).
  virtual std::optional<bool> AskPassFail(const std::string& question) {
    (void)question;
    return std::nullopt;
  }

  // Before the window closes at the operator's word: the windows opened
  // from it whose work would stop with it (the station) close first, each
  // asking as its own close asks. False when one stays open; the window
  // then stays too. Headless: there are none.
  virtual bool CloseOwnedWindows() { return true; }

  // Runs `work`, one exchange with the instrument, and returns when it has
  // returned. Meanwhile the window keeps painting and its timers and posted
  // messages' wake-ups keep running, but it takes no user input, and the
  // busy cursor shows. A window front end may run `work` on another thread
  // (it then touches only the link and the caller's locals) and must not
  // hand posted messages to the window before it returns, so that handlers
  // keep their order. Called on the UI thread, never nested. Headless: runs
  // it in place.
  virtual void RunBlocking(const std::function<void()>& work) { work(); }
};

}  // namespace zv
