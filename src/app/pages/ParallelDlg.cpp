#include "app/pages/ParallelDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"

namespace {

constexpr FreeEntry kSetpointEntry{{1091, zv::kParallel.voltage, "电压设置格式错误"},
                                   {1092, zv::kParallel.current, "电流设置格式错误"}};
constexpr FreeEntry kLimitEntry{{1094, zv::kParallel.ovp, "OVP设置格式错误"},
                                {1095, zv::kParallel.ocp, "OCP设置格式错误"}};

// No channel choice: the page addresses CH1, the channel its base keeps.
// The mode switch leaves its report to the builder's own line.
constexpr ActionRow kActions[] = {
    {1082, Action::ModeSwitch, "PARALLEL", {}, {}, {}},
    {1073, Action::Setpoints, "0.000", "6.000", "设置成功", "设置失败"},
    {1076, Action::Setpoints, "15.000", "3.000", "设置成功", "设置失败"},
    {1077, Action::Setpoints, "30.000", "6.000", "设置成功", "设置失败"},
    {1093, Action::Setpoints, {}, {}, "设置成功", "设置失败", &kSetpointEntry},
    {1080, Action::Limits, "5.000", "1.000", "设置成功", "设置失败"},
    {1081, Action::Limits, "20.000", "5.000", "设置成功", "设置失败"},
    {1096, Action::Limits, "33.000", "6.600", "设置成功", "设置失败"},
    {1078, Action::Limits, {}, {}, "设置成功", "设置失败", &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1079, Action::ProtectSwitch, {}, {}, "设置成功", "设置失败"},
    {1043, Action::Output, "ON", {}, "通道输出打开成功", {}},
    {1044, Action::Output, "OFF", {}, "通道输出关闭成功", {}},
    {1061, Action::Display, "WAVE", {}, "切换显示为波形显示成功", "切换显示模式失败"},
    {1060, Action::Display, "NORMAL", {}, "切换显示为字符显示成功", "切换显示字符显示失败"},
    {1045, Action::Readback, {}, {}, {}, "回读错误"},
};

const PageTable kTable{&zv::res::ParallelPage, "请先切换到并联模式", kActions};

}  // namespace

CParallelDlg::CParallelDlg() : CModePage(kTable) {}
