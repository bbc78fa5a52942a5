// Lists COM ports the way Windows serial tools do: the Ports device class
// from SetupAPI (with what the driver says of the device), merged with the
// names in HARDWARE\DEVICEMAP\SERIALCOMM, which also holds virtual ports
// whose drivers register no device.
#include "platform/PortList.h"

// clang-format off
#include <windows.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <algorithm>
#include <map>
#include <string>

#include "platform/win32/DeviceKey.h"
#include "platform/win32/WinText.h"

namespace zv {
namespace {

std::wstring RegistryString(HKEY key, const wchar_t* name) {
  DWORD type = 0, bytes = 0;
  if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return {};
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS) {
    return {};
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

std::wstring DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property) {
  wchar_t buf[512] = {};
  DWORD type = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &dev, property, &type, reinterpret_cast<BYTE*>(buf),
                                           sizeof buf - sizeof(wchar_t), nullptr)) {
    return {};
  }
  return buf;  // REG_MULTI_SZ: its first string
}

// "USB\VID_0403&PID_6001\A10K3XYZ" or "FTDIBUS\VID_0403+PID_6001+A10K3XYZA\0000":
// the USB ids, and the adapter's serial number where the instance id is
// built from it (a generated one contains '&'). The ids also go to `port`.
std::string DescribeInstance(const std::wstring& id, PortInfo& port) {
  auto field = [&](const wchar_t* tag) -> std::wstring {
    auto at = id.find(tag);
    if (at == std::wstring::npos) return {};
    at += wcslen(tag);
    return id.substr(at, 4);
  };
  std::wstring vid = field(L"VID_"), pid = field(L"PID_");
  if (vid.size() != 4 || pid.size() != 4) return {};
  std::string text = "USB " + win::Narrow(vid) + ":" + win::Narrow(pid);
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  port.usbVendor = text.substr(4, 4);
  port.usbProduct = text.substr(9, 4);
  std::wstring serial;
  if (id.rfind(L"USB\\", 0) == 0) {
    auto last = id.rfind(L'\\');
    if (last != std::wstring::npos && last > 4) serial = id.substr(last + 1);
  } else if (auto plus = id.find(L'+', id.find(L"PID_")); plus != std::wstring::npos) {
    serial = id.substr(plus + 1, id.find(L'\\', plus) - plus - 1);
  }
  if (!serial.empty() && serial.find(L'&') == std::wstring::npos) text += ", serial " + win::Narrow(serial);
  return text;
}

// An FTDI adapter's timer from its open hardware key; the value is there
// only for the FTDI driver.
std::optional<int> LatencyValue(HKEY key) {
  DWORD type = 0, value = 0, bytes = sizeof value;
  if (::RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || value > 255) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

// "\\.\COM3" or "COM3" → L"COM3".
std::wstring PortNameOf(const std::string& path) {
  return win::Widen(path.rfind("\\\\.\\", 0) == 0 ? path.substr(4) : path);
}

// Port name → what the device manager's Ports class says of it. False
// when the class could not be read.
bool ListDevicePorts(std::map<std::string, PortInfo>& out) {
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA dev{};
  dev.cbSize = sizeof dev;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    std::wstring name = RegistryString(key, L"PortName");
    std::optional<int> latency = LatencyValue(key);
    ::RegCloseKey(key);
    // The class also holds printer ports (LPT1): only COM ports are ours.
    if (name.rfind(L"COM", 0) != 0) continue;

    wchar_t instance[512] = {};
    std::string usb;
    PortInfo port{win::Narrow(name), {}};
    if (::SetupDiGetDeviceInstanceIdW(set, &dev, instance, 511, nullptr)) usb = DescribeInstance(instance, port);
    std::string friendly = win::Narrow(DeviceProperty(set, dev, SPDRP_FRIENDLYNAME));
    if (friendly.empty()) friendly = win::Narrow(DeviceProperty(set, dev, SPDRP_DEVICEDESC));
    std::string maker = win::Narrow(DeviceProperty(set, dev, SPDRP_MFG));
    std::string text = usb;
    for (const std::string& part : {maker, friendly}) {
      if (part.empty()) continue;
      text += (text.empty() ? "" : " ") + part;
    }
    if (port.usbVendor == kFtdiVendor && latency) {
      port.latencyMs = latency;
      text += "，延迟定时器" + std::to_string(*latency) + "毫秒";
    }
    port.description = text;
    out[port.path] = port;
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return true;
}

// Port names from the serial device map. False when the key is absent,
// which is how Windows says that no serial port exists.
bool ListDeviceMap(std::map<std::string, PortInfo>& out) {
  HKEY key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  for (DWORD i = 0;; ++i) {
    // Value names are driver device paths and data are port names; both
    // are short, but a long one is skipped rather than cut.
    wchar_t name[256], data[256];
    DWORD nameLen = 256, dataBytes = sizeof data - sizeof(wchar_t), type = 0;
    LONG r = ::RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    data[dataBytes / sizeof(wchar_t)] = L'\0';
    std::string port = win::Narrow(data);
    if (!port.empty()) out.try_emplace(port, PortInfo{port, {}});
  }
  ::RegCloseKey(key);
  return true;
}

}  // namespace

namespace win {

LONG OpenPortDeviceKey(const std::wstring& port, REGSAM access, HKEY& key, std::wstring& instance) {
  HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return static_cast<LONG>(::GetLastError());
  LONG result = ERROR_FILE_NOT_FOUND;
  SP_DEVINFO_DATA dev{};
  dev.cbSize = sizeof dev;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
    HKEY look = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (look == INVALID_HANDLE_VALUE) continue;
    const bool ours = RegistryString(look, L"PortName") == port;
    ::RegCloseKey(look);
    if (!ours) continue;
    wchar_t id[512] = {};
    if (::SetupDiGetDeviceInstanceIdW(set, &dev, id, 511, nullptr)) instance = id;
    key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, access);
    result = key == INVALID_HANDLE_VALUE ? static_cast<LONG>(::GetLastError()) : ERROR_SUCCESS;
    break;
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return result;
}

std::optional<AdapterLatency> ReadLatencyTimerWith(const std::string& path, const DeviceKeyOpener& open) {
  HKEY key{};
  std::wstring instance;
  if (open(PortNameOf(path), KEY_READ, key, instance) != ERROR_SUCCESS) return std::nullopt;
  std::optional<int> ms = LatencyValue(key);
  ::RegCloseKey(key);
  PortInfo ids{};
  DescribeInstance(instance, ids);
  if (!ms || ids.usbVendor != kFtdiVendor) return std::nullopt;
  return AdapterLatency{ids.usbVendor, ids.usbProduct, *ms};
}

LatencyWriteResult WriteLatencyTimerWith(const std::string& path, int ms, const DeviceKeyOpener& open) {
  LatencyWriteResult r;
  r.replug = true;
  r.needsAdmin = true;
  // Only where the FTDI driver keeps its timer: nothing new is made in
  // another driver's key.
  if (!ReadLatencyTimerWith(path, open)) {
    r.status = LatencyWrite::NotAdapter;
    return r;
  }
  HKEY key{};
  std::wstring instance;
  LONG err = open(PortNameOf(path), KEY_SET_VALUE, key, instance);
  r.where = "LatencyTimer (" + win::Narrow(instance) + "\\Device Parameters)";
  if (err == ERROR_SUCCESS) {
    const DWORD value = static_cast<DWORD>(ms);
    err = ::RegSetValueExW(key, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
  }
  if (err == ERROR_SUCCESS) {
    r.status = LatencyWrite::Written;
    return r;
  }
  r.status = err == ERROR_ACCESS_DENIED ? LatencyWrite::NoRights : LatencyWrite::Failed;
  r.detail = win::ErrorText("write", static_cast<DWORD>(err));
  return r;
}

}  // namespace win

std::optional<AdapterLatency> ReadLatencyTimer(const std::string& path, const PortRoots&) {
  return win::ReadLatencyTimerWith(path, &win::OpenPortDeviceKey);
}

LatencyWriteResult WriteLatencyTimer(const std::string& path, int ms, const PortRoots&) {
  return win::WriteLatencyTimerWith(path, ms, &win::OpenPortDeviceKey);
}

// Virtual ports on Windows are COM ports of their own drivers; there is no
// folder of them to read.
std::string DefaultRegistryDir() { return {}; }

std::optional<std::vector<PortInfo>> ListPorts(const PortRoots&) {
  std::map<std::string, PortInfo> found;
  bool devices = ListDevicePorts(found);
  bool deviceMap = ListDeviceMap(found);
  if (!devices && !deviceMap) return std::nullopt;
  std::vector<PortInfo> ports;
  for (auto& [name, port] : found) ports.push_back(std::move(port));
  // In the order of their numbers, as the device manager lists them:
  // COM1, COM5, COM12.
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return PortNameLess(a.path, b.path); });
  return ports;
}

// COM10 and above exist only in the device namespace; the prefix serves
// COM1 to COM9 as well.
std::string DevicePathFor(const std::string& name) {
  if (name.rfind("\\\\", 0) == 0) return name;
  return "\\\\.\\" + name;
}

// Device names are the same in any case; the system lists them in capitals.
std::string PortName(const std::string& typed) {
  std::string name = typed.rfind("\\\\.\\", 0) == 0 ? typed.substr(4) : typed;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

}  // namespace zv
