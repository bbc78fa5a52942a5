// The mode pages' log lines: what each button's command did, the refusal
// of a typed value, and the line of a page whose mode the instrument is not
// in. The pages' tables (app/pages) name them.
#pragma once

namespace zv::text {

// A setting the instrument took.
inline constexpr const char* kSetOk = "设置成功";
inline constexpr const char* kSetFailed = "设置失败";
// The track page's presets.
inline constexpr const char* kSetFailedRetry = "设置失败，请重试";
// A typed value out of the mode's range, or no number.
inline constexpr const char* kVoltageFormat = "电压设置格式错误";
inline constexpr const char* kCurrentFormat = "电流设置格式错误";
inline constexpr const char* kOvpFormat = "OVP设置格式错误";
inline constexpr const char* kOcpFormat = "OCP设置格式错误";
inline constexpr const char* kOutputOn = "通道输出打开成功";
inline constexpr const char* kOutputOff = "通道输出关闭成功";
inline constexpr const char* kProtectSwitched = "保护功能开关设置成功";
inline constexpr const char* kProtectFailed = "保护功能开关设置失败";
inline constexpr const char* kDisplayWave = "切换显示为波形显示成功";
inline constexpr const char* kDisplayNormal = "切换显示为字符显示成功";
inline constexpr const char* kDisplayFailed = "切换显示模式失败";
// The parallel page's word for the same.
inline constexpr const char* kDisplayNormalFailed = "切换显示字符显示失败";
inline constexpr const char* kReadbackError = "回读错误";
// A page's own mode switch.
inline constexpr const char* kSwitchFailed = "切换失败";
inline constexpr const char* kIndependSwitched = "切换到独立模式成功";
inline constexpr const char* kSeriesSwitched = "切换到串联模式成功";
inline constexpr const char* kTrackSwitched = "切换到正负模式成功";
// A page's command while its mode is not the instrument's.
inline constexpr const char* kIndependGuard = "请先切换到独立模式";
inline constexpr const char* kSeriesGuard = "请先切换到串联模式";
inline constexpr const char* kParallelGuard = "请先切换到并联模式";
inline constexpr const char* kTrackGuard = "请先切换到正负模式";
// The presets, as each page words them.
inline constexpr const char* kSet200mV1A = "设置 电压200mV，电流1A成功";
inline constexpr const char* kSet18V3A = "设置 电压18V，电流3A成功";
inline constexpr const char* kSet30V1A = "设置 电压30V，电流1A成功";
inline constexpr const char* kSet0V2A = "设置参数0V、2A成功";
inline constexpr const char* kSet0V2AFailed = "设置参数0V、2A失败";
inline constexpr const char* kSet30V3A = "设置参数30V,3A成功";
inline constexpr const char* kSet30V3AFailed = "设置参数30V,3A失败";
inline constexpr const char* kSet60V3A = "设置参数60V,3A成功";
inline constexpr const char* kSet60V3AFailed = "设置参数60V,3A失败";
inline constexpr const char* kLimits5V2A = "设置OVP=5V，OCP=2A成功";
inline constexpr const char* kLimits16V1A = "设置OVP=16V，OCP=1A成功";
inline constexpr const char* kLimits33V3A = "设置OVP=33V，OCP=3A成功";
inline constexpr const char* kLimits35V1A = "设置OVP=35V，OCP=1A成功";
inline constexpr const char* kLimits65V2A = "设置OVP=65V，OCP=2A成功";

}  // namespace zv::text
