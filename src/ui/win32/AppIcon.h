// The program's icon (resource IDR_MAINFRAME) on a top-level window's title
// bar and task-bar button, in the two sizes the system asks for. The icons
// are loaded for that window and destroyed with this object.
#pragma once

#include <windows.h>

#include "res/Resource.h"

namespace zv::win {

class AppIcon {
 public:
  AppIcon() = default;
  ~AppIcon() {
    if (big_) ::DestroyIcon(big_);
    if (small_) ::DestroyIcon(small_);
  }
  AppIcon(const AppIcon&) = delete;
  AppIcon& operator=(const AppIcon&) = delete;

  void Put(HWND hwnd) {
    if (!big_) big_ = Load(SM_CXICON, SM_CYICON);
    if (!small_) small_ = Load(SM_CXSMICON, SM_CYSMICON);
    if (big_) ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_));
    if (small_) ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_));
  }

 private:
  static HICON Load(int cx, int cy) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(res::IDR_MAINFRAME),
                                           IMAGE_ICON, ::GetSystemMetrics(cx), ::GetSystemMetrics(cy), 0));
  }
  HICON big_ = nullptr;
  HICON small_ = nullptr;
};

}  // namespace zv::win
