// The FTDI latency timer through the device's key. Wine's SetupAPI lists no
// device, so the key is one the test makes, handed over by the lookup that
// SetupAPI otherwise answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/DeviceKey.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\zvtool-tests\\FakeDevice\\Device Parameters";

class LatencyTimerKey : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zvtool-tests");
    HKEY key{};
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD sixteen = 16;
    ::RegSetValueExW(key, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&sixteen), sizeof sixteen);
    ::RegCloseKey(key);
  }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\zvtool-tests"); }

  // COM7 is the fake device, of the given instance id; `refuseWrite` plays
  // a user who is no administrator.
  zv::win::DeviceKeyOpener Opener(std::wstring instanceId, bool refuseWrite = false) {
    return [=, this](const std::wstring& port, REGSAM access, HKEY& key, std::wstring& instance) -> LONG {
      asked.push_back(port);
      if (port != L"COM7") return ERROR_FILE_NOT_FOUND;
      instance = instanceId;
      if (refuseWrite && (access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
      return ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, access, &key);
    };
  }

  static DWORD Value() {
    DWORD value = 0, bytes = sizeof value;
    ::RegGetValueW(HKEY_CURRENT_USER, kKey, L"LatencyTimer", RRF_RT_REG_DWORD, nullptr, &value, &bytes);
    return value;
  }

  std::vector<std::wstring> asked;
};

TEST_F(LatencyTimerKey, ReadsTheTimerOfFtdiDevicesOnly) {
  auto ftdi = zv::win::ReadLatencyTimerWith("\\\\.\\COM7", Opener(L"FTDIBUS\\VID_0403+PID_6001+A10KZ1Q2A\\0000"));
  ASSERT_TRUE(ftdi.has_value());
  EXPECT_EQ(ftdi->ms, 16);
  EXPECT_EQ(ftdi->vendor + ":" + ftdi->product, "0403:6001");
  EXPECT_EQ(asked.back(), L"COM7");  // the device namespace prefix is not part of the port's name

  EXPECT_FALSE(zv::win::ReadLatencyTimerWith("COM7", Opener(L"USB\\VID_067B&PID_2303\\5&2C5A1B0&0&1")));
  EXPECT_FALSE(zv::win::ReadLatencyTimerWith("COM8", Opener(L"FTDIBUS\\VID_0403+PID_6001+A10KZ1Q2A\\0000")));
}

TEST_F(LatencyTimerKey, WritesWithRightsAndSaysWhenTheyAreMissing) {
  const std::wstring ftdi = L"FTDIBUS\\VID_0403+PID_6001+A10KZ1Q2A\\0000";
  zv::LatencyWriteResult denied = zv::win::WriteLatencyTimerWith("COM7", 1, Opener(ftdi, true));
  EXPECT_EQ(denied.status, zv::LatencyWrite::NoRights);
  EXPECT_TRUE(denied.needsAdmin);
  EXPECT_EQ(Value(), 16u);

  zv::LatencyWriteResult ok = zv::win::WriteLatencyTimerWith("COM7", 1, Opener(ftdi));
  EXPECT_EQ(ok.status, zv::LatencyWrite::Written) << ok.detail;
  EXPECT_TRUE(ok.replug);
  EXPECT_EQ(Value(), 1u);

  EXPECT_EQ(zv::win::WriteLatencyTimerWith("COM7", 1, Opener(L"USB\\VID_067B&PID_2303\\5&2C5A1B0&0&1")).status,
            zv::LatencyWrite::NotAdapter);
}

}  // namespace
