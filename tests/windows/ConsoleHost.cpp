// A console of its own for zvtool.exe, as a cmd.exe window gives it: the
// host allocates a console and starts the command on it (the tool attaches
// to it as to the console of the program that started it), its output on
// the console or, with --redirect FILE, in FILE (as `zvtool.exe … > FILE`
// from a prompt). Then it does what a file of orders says when it appears
// (the test writes it whole under another name and renames it):
//   attached  prints "attached yes" when the command is on the console
//   type TEXT the keys of TEXT, then Enter, into the console's input, as
//             typed on its keyboard; prints "typed"
//   screen    prints the console's rows so far ("screen: …"), then "screen end"
//   ctrl-c    Ctrl+C on the console, as typed there; prints "sent"
//   close     closes the console as its close box does on Windows: the
//             close event is delivered the way Windows delivers it (a
//             thread at kernel32's CtrlRoutine in each process), the
//             process is ended once its handler returns, as Windows ends
//             it, and the console's window goes
// It prints "started, code page N" with the console's output code page;
// at the command's end the code page the command left ("code page N", while
// the host is on the console) and "exit N", and it exits with N. It writes its
// own lines to the standard output it was given, never to the console.
//   console_host.exe [--redirect FILE] ORDERS-FILE COMMAND LINE...
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

HANDLE g_out = INVALID_HANDLE_VALUE;

void Say(const std::string& line) {
  DWORD n = 0;
  const std::string text = line + "\n";
  ::WriteFile(g_out, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

// The command line after the first `skip` arguments, as given.
std::wstring After(const std::wstring& line, int skip) {
  std::size_t at = 0;
  for (int i = 0; i < skip; ++i) {
    while (at < line.size() && line[at] == L' ') ++at;
    if (at < line.size() && line[at] == L'"') {
      at = line.find(L'"', at + 1);
      at = at == std::wstring::npos ? line.size() : at + 1;
    } else {
      while (at < line.size() && line[at] != L' ') ++at;
    }
  }
  while (at < line.size() && line[at] == L' ') ++at;
  return line.substr(std::min(at, line.size()));
}

bool Attached(DWORD pid) {
  std::vector<DWORD> pids(64);
  const DWORD n = ::GetConsoleProcessList(pids.data(), static_cast<DWORD>(pids.size()));
  return std::find(pids.begin(), pids.begin() + std::min<DWORD>(n, 64), pid) != pids.begin() + std::min<DWORD>(n, 64);
}

// The close event as Windows sends it to a console's process: a thread of
// its own in the process at CtrlRoutine, which runs the handlers; once
// they return (or after the system's 5 s), the process is ended.
void DeliverClose(HANDLE process) {
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  HANDLE t = routine
                 ? ::CreateRemoteThread(process, nullptr, 0, routine,
                                        reinterpret_cast<void*>(static_cast<ULONG_PTR>(CTRL_CLOSE_EVENT)), 0, nullptr)
                 : nullptr;
  if (!t) {
    Say("no close event: " + std::to_string(::GetLastError()));
    return;
  }
  HANDLE both[] = {t, process};
  const ULONGLONG start = ::GetTickCount64();
  const DWORD woke = ::WaitForMultipleObjects(2, both, FALSE, 5000);
  const std::string after = " after " + std::to_string(::GetTickCount64() - start) + " ms";
  ::CloseHandle(t);
  if (woke == WAIT_OBJECT_0 + 1) {
    Say("ended in its handler" + after);
  } else {
    Say((woke == WAIT_OBJECT_0 ? "handler returned" : "handler ran out of time") + after);
    ::TerminateProcess(process, STATUS_CONTROL_C_EXIT);
  }
}

// The console's rows up to its cursor, each "screen: …".
void SayScreen() {
  HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info)) {
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
      DWORD got = 0;
      ::ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &got);
      row.resize(got);
      while (!row.empty() && row.back() == L' ') row.pop_back();
      const int n =
          ::WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), nullptr, 0, nullptr, nullptr);
      std::string text(static_cast<std::size_t>(n), '\0');
      ::WideCharToMultiByte(CP_UTF8, 0, row.data(), static_cast<int>(row.size()), text.data(), n, nullptr, nullptr);
      Say("screen: " + text);
    }
  }
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
}

// Key presses and releases of `text` (UTF-8, ASCII here) and Enter into the
// console's input.
void Type(const std::string& text) {
  HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) {
    Say("no console input: " + std::to_string(::GetLastError()));
    return;
  }
  std::vector<INPUT_RECORD> keys;
  auto key = [&keys](wchar_t c, WORD vk) {
    for (BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = down;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.wVirtualKeyCode = vk;
      r.Event.KeyEvent.uChar.UnicodeChar = c;
      keys.push_back(r);
    }
  };
  for (char c : text) key(static_cast<wchar_t>(c), static_cast<WORD>(::VkKeyScanW(static_cast<wchar_t>(c)) & 0xFF));
  key(L'\r', VK_RETURN);
  DWORD written = 0;
  ::WriteConsoleInputW(input, keys.data(), static_cast<DWORD>(keys.size()), &written);
  ::CloseHandle(input);
  Say("typed");
}

}  // namespace

int wmain() {
  g_out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  int first = 1;
  std::wstring redirect;
  if (argv && argc > 2 && std::wstring(argv[1]) == L"--redirect") {
    redirect = argv[2];
    first = 3;
  }
  if (!argv || argc < first + 2) {
    Say("usage: console_host.exe [--redirect FILE] ORDERS-FILE COMMAND LINE...");
    return 2;
  }
  const std::wstring orders = argv[first];
  std::wstring command = After(::GetCommandLineW(), first + 1);

  ::FreeConsole();
  if (!::AllocConsole()) {
    Say("AllocConsole failed: " + std::to_string(::GetLastError()));
    return 2;
  }
  HWND window = ::GetConsoleWindow();
  // A Chinese Windows's console: code page 936 until a program changes it.
  ::SetConsoleOutputCP(936);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // (Wine hands a window program the console's handles and puts it on the
  // console itself; Windows gives it neither, and the tool joins the
  // console and opens its output on its own.)
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!redirect.empty()) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    file = ::CreateFileW(redirect.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS, 0,
                         nullptr);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = file;
  }
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, file != INVALID_HANDLE_VALUE, 0, nullptr, nullptr,
                        &si, &pi)) {
    Say("CreateProcess failed: " + std::to_string(::GetLastError()));
    return 2;
  }
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  const UINT codePage = ::GetConsoleOutputCP();
  Say("started, code page " + std::to_string(codePage));
  // The host stays out of the console's events.
  ::SetConsoleCtrlHandler(nullptr, TRUE);

  for (;;) {
    if (::WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
    HANDLE f = ::CreateFileW(orders.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    char buf[256] = {};
    DWORD n = 0;
    ::ReadFile(f, buf, sizeof buf - 1, &n, nullptr);
    ::CloseHandle(f);
    ::DeleteFileW(orders.c_str());
    const std::string order(buf, n);
    if (order.rfind("type ", 0) == 0) {
      Type(order.substr(
          5, order.find_first_of("\r\n") == std::string::npos ? std::string::npos : order.find_first_of("\r\n") - 5));
    } else if (order.rfind("ctrl-c", 0) == 0) {
      Say(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? "sent" : "not sent: " + std::to_string(::GetLastError()));
    } else if (order.rfind("screen", 0) == 0) {
      SayScreen();
      Say("screen end");
    } else if (order.rfind("attached", 0) == 0) {
      Say(Attached(pi.dwProcessId) ? "attached yes" : "attached no");
    } else if (order.rfind("close", 0) == 0) {
      DeliverClose(pi.hProcess);
      // Then the window goes (under Wine this ends whatever is still attached).
      ::FreeConsole();
      if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  // What the command left the console in (while the host is still on it).
  if (::GetConsoleWindow()) {
    Say("code page " + std::to_string(::GetConsoleOutputCP()));
    // And what it wrote there, for a test's message.
    SayScreen();
  }
  Say("exit " + std::to_string(code));
  return static_cast<int>(code);
}
