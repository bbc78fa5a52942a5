/*
 * Keeps what all users of one PC share: a folder under ProgramData and a registry key with
 * installed settings and the server's password. A password reaches the key as clear text from the
 * installer or through PrepareMachine; both ways it is encrypted by ProtectForMachine and stored
 * as a binary value, which MachineServerPassword reads back through UnprotectForMachine. The
 * functions hold no state between calls, so each one looks at the folder and the registry afresh.
 * An unknown ProgramData folder travels as an empty string, which callers must test before use.
 */
#include "platform/MachineFolders.h"

// clang-format off
#include <windows.h>
#include <dpapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "platform/win32/MachineSecret.h"
#include "platform/win32/WinText.h"

namespace zv {
namespace {

// Only for messages and the "where" fields; the registry calls open win::kMachineKey, so the two
// must name the same key.
const std::string kKeyName = "HKLM\\SOFTWARE\\zvtool";

std::string ProgramDataFolder() {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path)
    out = win::Narrow(path) + "\\zvtool";
  // The shell asks for this call even when the lookup failed, and a null pointer is accepted.
  CoTaskMemFree(path);
  return out;
}

// The folder with an access list every user of the PC inherits to what is
// made in it: full control for the system and the administrators, change
// (not ownership or permissions) for the users. Without it a file the
// first user made would be read-only to the others, as ProgramData's own
// rights give a file's maker alone the right to change it.
bool MakeSharedFolder(const std::string& dir, std::string* why) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // OICI passes each entry on to files and subfolders. The users' mask 0x1301bf lacks WRITE_DAC
  // (0x40000) and WRITE_OWNER (0x80000), which is what keeps permissions and ownership out of
  // their hands.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)",
                                                            SDDL_REVISION_1, &sd, nullptr)) {
    if (why) *why = win::ErrorText("the folder's access list", GetLastError());
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  const bool made = CreateDirectoryW(win::Widen(dir).c_str(), &sa) != 0;
  // Taken before LocalFree, which could overwrite the thread's last error.
  const DWORD error = made ? ERROR_SUCCESS : GetLastError();
  LocalFree(sd);
  // A folder that exists already counts as success and keeps the access list it has; the list
  // above applies only to one made here.
  if (made || error == ERROR_ALREADY_EXISTS) return true;
  if (why) *why = win::ErrorText("cannot make " + dir, error);
  return false;
}

// Whether this account may make files in the folder.
bool Writable(const std::string& dir) {
  // The process id keeps two programs probing at the same moment off each other's file.
  const std::wstring probe = win::Widen(dir + "\\.zvtool-probe-" + std::to_string(GetCurrentProcessId()));
  // Really creating a file lets the system weigh all the access rules itself. Delete-on-close
  // removes the probe at CloseHandle, so no clean-up step can be forgotten.
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

LONG OpenMachineKey(REGSAM access, HKEY* key) {
  // The 64-bit view is named explicitly so that a 32-bit and a 64-bit build meet at the same key.
  // PrepareMachine must create the key with the same flag.
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::kMachineKey, 0, access | KEY_WOW64_64KEY, key);
}

// Gives nullopt for a value that is missing or not REG_SZ, but an empty string for one that is
// there and empty; ProtectClearPassword relies on the difference.
std::optional<std::wstring> StringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  // Registry strings need not end in a null, so there is room for one more character. "abc" stored
  // with its null is 8 bytes: 8 / 2 + 1 = 5 characters, cut back to 3 by wcsnlen below.
  std::wstring v(size / sizeof(wchar_t) + 1, L'\0');
  size = DWORD(v.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  v.resize(wcsnlen(v.c_str(), v.size()));
  return v;
}

void Wipe(std::wstring& s) {
  // Must come before clear(), which sets the size to 0 and would leave nothing to overwrite.
  // Unlike memset, this call is not optimised away.
  SecureZeroMemory(s.data(), s.size() * sizeof(wchar_t));
  s.clear();
}
void Wipe(std::string& s) {
  SecureZeroMemory(s.data(), s.size());
  s.clear();
}

// The clear value the installer wrote, encrypted and removed. false with
// *why when it was there and could not be turned (no right to write the
// key: not an administrator).
bool ProtectClearPassword(bool* turned, std::string* why) {
  *turned = false;
  HKEY key = nullptr;
  const LONG opened = OpenMachineKey(KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  // No key means nothing was installed, hence nothing to turn: a success.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) {
    *why = win::ErrorText("cannot change " + kKeyName, DWORD(opened));
    return false;
  }
  std::optional<std::wstring> clear = StringValue(key, win::kClearPasswordValue);
  bool ok = true;
  if (clear && !clear->empty()) {
    std::string utf8 = win::Narrow(*clear);
    Wipe(*clear);
    std::optional<std::vector<unsigned char>> blob = win::ProtectForMachine(utf8, why);
    Wipe(utf8);
    ok = blob.has_value();
    if (ok) {
      // The encrypted value is written before the clear one is removed. If either step fails, the
      // password is still in the key and a later run can try again.
      const LONG set =
          RegSetValueExW(key, win::kProtectedPasswordValue, 0, REG_BINARY, blob->data(), DWORD(blob->size()));
      ok = set == ERROR_SUCCESS;
      if (!ok) *why = win::ErrorText("cannot write " + kKeyName, DWORD(set));
    }
  }
  // An empty clear value is what an install without the property leaves.
  if (ok && clear) {
    const LONG removed = RegDeleteValueW(key, win::kClearPasswordValue);
    ok = removed == ERROR_SUCCESS;
    if (!ok) *why = win::ErrorText("cannot remove the clear password from " + kKeyName, DWORD(removed));
    *turned = ok && !clear->empty();
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace

namespace win {

std::optional<std::vector<unsigned char>> ProtectForMachine(std::string_view secret, std::string* why) {
  DATA_BLOB in{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB out{};
  // The machine flag ties the blob to this PC instead of the account, so what an administrator
  // encrypts other users' runs can decrypt. With UI forbidden the call fails where it would
  // otherwise prompt.
  if (!CryptProtectData(&in, L"zvtool", nullptr, nullptr, nullptr,
                        CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    if (why) *why = ErrorText("cannot encrypt the password", GetLastError());
    return std::nullopt;
  }
  std::vector<unsigned char> blob(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return blob;
}

std::optional<std::string> UnprotectForMachine(const std::vector<unsigned char>& blob, std::string* why) {
  DATA_BLOB in{DWORD(blob.size()), const_cast<BYTE*>(blob.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    if (why) *why = ErrorText("cannot decrypt the password", GetLastError());
    return std::nullopt;
  }
  std::string secret(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The system's buffer holds the password too, so it is overwritten before it goes back to the
  // heap.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return secret;
}

}  // namespace win

// Only builds the path; whether the file exists is for the caller to find out.
std::string MachineSettingsFile() {
  const std::string dir = ProgramDataFolder();
  return dir.empty() ? std::string() : dir + "\\zvtool.conf";
}

std::string MachineServerCaFile() {
  const std::string dir = ProgramDataFolder();
  return dir.empty() ? std::string() : dir + "\\root.crt";
}

std::string MachineDataFolder() {
  const std::string dir = ProgramDataFolder();
  // The probe is needed besides MakeSharedFolder, which also succeeds for an existing folder that
  // may refuse this account's files.
  if (dir.empty() || !MakeSharedFolder(dir, nullptr) || !Writable(dir)) return {};
  return dir;
}

InstalledValues InstalledMachineSettings() {
  InstalledValues out;
  out.where = kKeyName;
  HKEY key = nullptr;
  if (OpenMachineKey(KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Both sizes are overwritten by each call with the lengths found, so they are set anew for
    // every value.
    DWORD nameSize = 256, type = 0;
    BYTE data[4096];
    DWORD dataSize = sizeof data;
    const LONG r = RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    // A value whose data exceeds the 4096 bytes fails with ERROR_MORE_DATA and is passed over; the
    // ones after it are still read.
    if (r != ERROR_SUCCESS) continue;
    const std::wstring n(name, nameSize);
    // The password, clear or encrypted, must not show up among the ordinary settings.
    if (n == win::kClearPasswordValue || n == win::kProtectedPasswordValue) continue;
    if (type == REG_SZ) {
      // The size counts bytes and may include the closing null: "on" gives 6 / 2 = 3 characters,
      // cut to 2.
      std::wstring v(reinterpret_cast<const wchar_t*>(data), dataSize / sizeof(wchar_t));
      v.resize(wcsnlen(v.c_str(), v.size()));
      out.values.emplace_back(win::Narrow(n), win::Narrow(v));
    } else if (type == REG_DWORD && dataSize == 4) {
      DWORD v = 0;
      memcpy(&v, data, 4);
      out.values.emplace_back(win::Narrow(n), std::to_string(v));
    }
  }
  RegCloseKey(key);
  return out;
}

std::string MachinePasswordPlace() {
  return kKeyName + " " + win::Narrow(win::kProtectedPasswordValue) + " (encrypted for this PC)";
}

MachineSecret MachineServerPassword() {
  MachineSecret s;
  s.where = kKeyName;
  // A clear value left by the installer is turned first where this account
  // may (an administrator; the installer's own step does it too).
  bool turned = false;
  std::string turnWhy;
  // The result is ignored on purpose: an ordinary user may not write the key, and the clear value
  // is then still found and reported below.
  ProtectClearPassword(&turned, &turnWhy);
  HKEY key = nullptr;
  if (OpenMachineKey(KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return s;
  if (std::optional<std::wstring> clear = StringValue(key, win::kClearPasswordValue); clear && !clear->empty()) {
    s.found = true;
    s.value = win::Narrow(*clear);
    Wipe(*clear);
    s.openToAll = true;
    s.problem = "the server's password is in clear text in " + kKeyName + " (" + win::Narrow(win::kClearPasswordValue) +
                "), which every user may read; run \"zvtool.exe machine-setup\" "
                "as administrator to encrypt it";
    RegCloseKey(key);
    return s;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, win::kProtectedPasswordValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_BINARY && size > 0) {
    std::vector<unsigned char> blob(size);
    if (RegQueryValueExW(key, win::kProtectedPasswordValue, nullptr, &type, blob.data(), &size) == ERROR_SUCCESS) {
      // The second query reports the bytes really written, which may be fewer than first
      // announced.
      blob.resize(size);
      std::string why;
      if (std::optional<std::string> secret = win::UnprotectForMachine(blob, &why)) {
        // A blob that decrypts to an empty string counts as no password.
        s.found = !secret->empty();
        s.value = std::move(*secret);
      } else {
        s.problem = "the server's password in " + kKeyName + " cannot be read on this PC (" + why +
                    "); set it again at install (RECORDS_PASSWORD)";
      }
    }
  }
  RegCloseKey(key);
  return s;
}

// Runs folder, password, clear value in that order and stops at the first failure, with the reason
// in *why. Earlier steps are not undone; *done lists them. Both pointers must be valid. An empty
// password skips the second step and leaves a stored one alone.
bool PrepareMachine(std::string_view password, std::vector<std::string>* done, std::string* why) {
  const std::string dir = ProgramDataFolder();
  if (dir.empty()) {
    *why = "this PC has no ProgramData folder";
    return false;
  }
  if (!MakeSharedFolder(dir, why)) return false;
  done->push_back("the shared folder " + dir);
  if (!password.empty()) {
    std::optional<std::vector<unsigned char>> blob = win::ProtectForMachine(password, why);
    if (!blob) return false;
    HKEY key = nullptr;
    // Opens the key or makes it where no installer has.
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, win::kMachineKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                             nullptr, &key, nullptr);
    if (r == ERROR_SUCCESS) {
      r = RegSetValueExW(key, win::kProtectedPasswordValue, 0, REG_BINARY, blob->data(), DWORD(blob->size()));
      RegCloseKey(key);
    }
    if (r != ERROR_SUCCESS) {
      *why = win::ErrorText("cannot write " + kKeyName, DWORD(r));
      return false;
    }
    done->push_back("the server's password kept in " + kKeyName + ", encrypted for this PC");
  }
  bool turned = false;
  if (!ProtectClearPassword(&turned, why)) return false;
  if (turned)
    done->push_back("the server's password in " + kKeyName + " encrypted for this PC, the clear value removed");
  return true;
}

}  // namespace zv
