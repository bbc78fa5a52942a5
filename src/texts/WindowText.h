// The main window's own words: its log lines, its tabs, the port list's
// first entry and its close question; the same in the Qt and the Win32
// window, which only draw what the window's layer says. (Captions and menu
// entries are in the window's string table, src/res.)
#pragma once

#include <array>

namespace zv::text {

// A transfer runs: another may not start.
inline constexpr const char* kTransferBusy = "正在进行下载任务，请等下载结束后重试";
// Before the mode changes: a transfer runs.
inline constexpr const char* kWaitForTransfer = "请先等待下载结束";
inline constexpr const char* kChooseFirmwareFirst = "请先选择升级文件";
inline constexpr const char* kChoosePictureFirst = "请先选择图片";
inline constexpr const char* kNotConnected = "设备未连接，请先连接设备";
// The unit number is complete, the middle field is not.
inline constexpr const char* kSerialMiddleShort = "序列号格式错误";
inline constexpr const char* kModeSwitched = "切换模式成功";
inline constexpr const char* kModeSwitchFailed = "切换模式失败";
// The port list's first entry: no port chosen.
inline constexpr const char* kChoosePort = "请选择串口";
// Closing while a transfer runs (the station's close asks the same).
inline constexpr const char* kCloseDuringTransfer = "正在下载，退出将中止下载。确定退出吗？";

// The tab items and the hint each one shows.
struct ModeTab {
  const char* title;
  const char* hint;
};
inline constexpr std::array<ModeTab, 4> kModeTabs{{
    {"独立模式", "点击'切换到独立模式'按钮完成独立模式的切换"},
    {"串联模式", "点击'切换到串联模式'按钮完成串联模式的切换"},
    {"并联模式", "点击'切换到并联模式'按钮完成并联模式的切换"},
    {"正负模式", "点击'切换到正负模式'按钮完成正负模式的切换"},
}};

}  // namespace zv::text
