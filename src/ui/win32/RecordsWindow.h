// "生产记录…" on Windows: the newest rows of the production record in a
// list, newest first, filtered by any part of a serial number, with the
// same columns and words as the Qt window's (records/ViewText.h). A window
// of its own beside the main window, one at a time; it reads afresh each
// time it is brought up.
#pragma once

// (The ids come before <windows.h>, whose macros would take their names.)
// clang-format off
#include "res/Resource.h"
#include <windows.h>
#include "ui/win32/AppIcon.h"
// clang-format on

#include <functional>
#include <string>
#include <vector>

namespace zv::records {
class Recorder;
}

namespace zv::win {

class RecordsWindow {
 public:
  // `recorder` may be null (no record could be opened): the window says so.
  // `waiting`: true while the main window waits on the instrument, when
  // keys for this window are left to that wait (which drops them).
  RecordsWindow(records::Recorder* recorder, std::function<bool()> waiting);
  ~RecordsWindow();
  RecordsWindow(const RecordsWindow&) = delete;
  RecordsWindow& operator=(const RecordsWindow&) = delete;

  // Made over `owner` the first time (and after it was closed), else
  // brought forward; either way the rows are read again.
  void Show(HWND owner);
  void Reload();

  HWND Hwnd() const { return hwnd_; }  // null while closed
  HWND List() const { return list_; }
  HWND SerialFilter() const { return serial_; }
  HWND Status() const { return status_; }

 private:
  AppIcon icon_;  // the tool's, in the title bar and the task bar
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK KeyHook(int code, WPARAM wparam, LPARAM lparam);
  INT_PTR Handle(UINT msg, WPARAM wparam, LPARAM lparam);
  void Build();
  void Place();
  RECT Units(int x, int y, int w, int h) const;

  records::Recorder* recorder_;
  std::function<bool()> waiting_;
  HWND hwnd_ = nullptr;
  HWND label_ = nullptr, serial_ = nullptr, refresh_ = nullptr, list_ = nullptr, status_ = nullptr;
  std::vector<std::wstring> logs_;  // each shown row's log lines, its tooltip
  HHOOK keys_ = nullptr;
};

}  // namespace zv::win
