// The hardware key of a COM port's device (SetupAPI, DIREG_DEV), where a
// driver keeps its per-device settings such as an FTDI adapter's
// LatencyTimer. The lookup is a parameter so that a test can stand in a key
// of its own where the system lists no device (Wine).
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/LatencyTimer.h"

namespace zv::win {

// Opens the key of port `port` (e.g. L"COM3") with `access`; fills `key`
// and the device's instance id. A system error code, ERROR_SUCCESS when open.
using DeviceKeyOpener = std::function<LONG(const std::wstring& port, REGSAM access, HKEY& key, std::wstring& instance)>;

// The SetupAPI lookup of the Ports device class.
LONG OpenPortDeviceKey(const std::wstring& port, REGSAM access, HKEY& key, std::wstring& instance);

// ReadLatencyTimer and WriteLatencyTimer with the lookup given.
std::optional<AdapterLatency> ReadLatencyTimerWith(const std::string& path, const DeviceKeyOpener& open);
LatencyWriteResult WriteLatencyTimerWith(const std::string& path, int ms, const DeviceKeyOpener& open);

}  // namespace zv::win
