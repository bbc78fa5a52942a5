// The question on closing mid-transfer, as the Win32 window asks it. It
// needs a display (under Wine, an X server): skipped without one.
#include <gtest/gtest.h>

#include <string>

#include "ui/win32/Win32FrontEnd.h"

namespace zv::win {
namespace {

// What the message box showed, and the answer the operator gives it.
struct Box {
  int answer = IDCANCEL;
  std::wstring title, text, ok, cancel;
  int focused = 0;  // the button Enter presses
  bool ownerDisabled = false;
  HWND owner = nullptr;
  HWND hwnd = nullptr;  // the box
};
Box* g_box = nullptr;
HHOOK g_hook = nullptr;

std::wstring TextOf(HWND w) {
  wchar_t buf[256] = {};
  ::GetWindowTextW(w, buf, 256);
  return buf;
}

// The box is made when the hook sees it activated, and looked at once the
// modal loop runs (a timer of the thread): by then it has its buttons and
// its owner is disabled.
LRESULT CALLBACK OnActivate(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && g_box && !g_box->hwnd) g_box->hwnd = reinterpret_cast<HWND>(wparam);
  return ::CallNextHookEx(g_hook, code, wparam, lparam);
}

void CALLBACK Inspect(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!g_box || !g_box->hwnd || !::IsWindowVisible(g_box->hwnd)) return;
  ::KillTimer(nullptr, timer);
  HWND box = g_box->hwnd;
  g_box->title = TextOf(box);
  g_box->ok = TextOf(::GetDlgItem(box, IDOK));
  g_box->cancel = TextOf(::GetDlgItem(box, IDCANCEL));
  g_box->focused = ::GetDlgCtrlID(::GetFocus());
  g_box->ownerDisabled = !::IsWindowEnabled(g_box->owner);
  // The message text is the static control's.
  for (HWND c = ::GetWindow(box, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    ::GetClassNameW(c, cls, 32);
    if (std::wstring(cls) == L"Static" && !TextOf(c).empty()) g_box->text = TextOf(c);
  }
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(g_box->answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(box, g_box->answer)));
}

TEST(Confirm, AsksInABoxOfTheWindowWithCancelTheDefault) {
  HWND owner = ::CreateWindowExW(0, L"STATIC", L"ZV40测试工具", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!owner) GTEST_SKIP() << "no display to make a window on";
  Win32Shell shell;
  shell.SetWindow(owner);
  g_hook = ::SetWindowsHookExW(WH_CBT, OnActivate, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(g_hook);

  for (int answer : {IDCANCEL, IDOK}) {
    Box box;
    box.answer = answer;
    box.owner = owner;
    g_box = &box;
    ::SetTimer(nullptr, 0, 20, Inspect);
    const bool yes = shell.Confirm("正在下载，退出将中止下载。确定退出吗？");
    g_box = nullptr;
    EXPECT_EQ(yes, answer == IDOK);
    EXPECT_EQ(box.title, L"ZV40测试工具");
    EXPECT_EQ(box.text, L"正在下载，退出将中止下载。确定退出吗？");
    EXPECT_EQ(box.ok, L"确定");  // the system's words, Chinese in a Chinese locale
    EXPECT_EQ(box.cancel, L"取消");
    EXPECT_EQ(box.focused, IDCANCEL);  // Enter answers no
    EXPECT_TRUE(box.ownerDisabled);    // modal to the window
  }
  ::UnhookWindowsHookEx(g_hook);
  ::DestroyWindow(owner);
}

}  // namespace
}  // namespace zv::win
