// What a top-level window of another process shows, as the tests read it:
// one line per child control, "control ID<TAB>class<TAB>left top right
// bottom (screen)<TAB>text", and for a list view one line per row after
// it, "row<TAB>cell<TAB>cell...". UTF-8 on standard output.
//   window_texts.exe "window title"      exits 1 when no such window is shown
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

// A list view keeps its texts in its own process: the request and the
// answer's buffer are placed there.
void ListRows(HWND list) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(list, &pid);
  HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return;
  constexpr int kChars = 1024;
  const SIZE_T bytes = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<char*>(::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE));
  if (remote) {
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    const auto columns = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    const auto rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      std::string line = std::to_string(r);
      for (int c = 0; c < columns; ++c) {
        LVITEMW item{};
        item.iSubItem = c;
        item.cchTextMax = kChars;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        std::vector<wchar_t> text(kChars, L'\0');
        if (::WriteProcessMemory(process, remote, &item, sizeof item, nullptr)) {
          ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(remote));
          ::ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t), nullptr);
        }
        text.back() = L'\0';
        line += "\t" + OneLine(Utf8(text.data()));
      }
      std::printf("%s\n", line.c_str());
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  ::CloseHandle(process);
}

}  // namespace

int main() {
  // The title as typed: argv is in the system's code page, not UTF-8.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 2) {
    std::fprintf(stderr, "usage: window_texts TITLE\n");
    return 2;
  }
  HWND top = ::FindWindowW(nullptr, argv[1]);
  if (!top || !::IsWindowVisible(top)) return 1;
  for (HWND c = ::GetWindow(top, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[64] = {};
    ::GetClassNameW(c, cls, 64);
    // WM_GETTEXT is carried across processes by the system.
    const auto n = ::SendMessageW(c, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
    ::SendMessageW(c, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    RECT r{};
    ::GetWindowRect(c, &r);
    std::printf("%d\t%s\t%ld %ld %ld %ld\t%s\n", ::GetDlgCtrlID(c), Utf8(cls).c_str(), r.left, r.top, r.right, r.bottom,
                OneLine(Utf8(text)).c_str());
    if (std::wstring(cls) == WC_LISTVIEWW) ListRows(c);
  }
  return 0;
}
