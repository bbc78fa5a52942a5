#include "app/pages/IndependDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"

namespace {

constexpr FreeEntry kSetpointEntry{{1091, zv::kIndepend.voltage, "电压设置格式错误"},
                                   {1092, zv::kIndepend.current, "电流设置格式错误"}};
constexpr FreeEntry kLimitEntry{{1094, zv::kIndepend.ovp, "电压设置格式错误"},
                                {1095, zv::kIndepend.ocp, "电流设置格式错误"}};

constexpr ActionRow kActions[] = {
    {1030, Action::ModeSwitch, "INDEPEND", {}, "切换到独立模式成功", "切换失败"},
    {1041, Action::Channel, "CH1"},
    {1042, Action::Channel, "CH2"},
    {1073, Action::Setpoints, "0.200", "1.000", "设置 电压200mV，电流1A成功", "设置失败"},
    {1076, Action::Setpoints, "18.000", "3.000", "设置 电压18V，电流3A成功", "设置失败"},
    {1077, Action::Setpoints, "30.000", "1.000", "设置 电压30V，电流1A成功", "设置失败"},
    {1093, Action::Setpoints, {}, {}, "设置成功", "设置失败", &kSetpointEntry},
    {1080, Action::Limits, "5.000", "2.000", "设置OVP=5V，OCP=2A成功", "设置失败"},
    {1081, Action::Limits, "16.000", "1.000", "设置OVP=16V，OCP=1A成功", "设置失败"},
    {1096, Action::Limits, "33.000", "3.000", "设置OVP=33V，OCP=3A成功", "设置失败"},
    {1078, Action::Limits, {}, {}, "设置成功", "设置失败", &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1079, Action::ProtectSwitch, {}, {}, "保护功能开关设置成功", "保护功能开关设置失败"},
    {1043, Action::Output, "ON", {}, "通道输出打开成功", {}},
    {1044, Action::Output, "OFF", {}, "通道输出关闭成功", {}},
    {1061, Action::Display, "WAVE", {}, "切换显示为波形显示成功", "切换显示模式失败"},
    {1060, Action::Display, "NORMAL", {}, "切换显示为字符显示成功", "切换显示模式失败"},
    {1045, Action::Readback, {}, {}, {}, "回读错误"},
};

const PageTable kTable{&zv::res::IndependPage, "请先切换到独立模式", kActions};

}  // namespace

CIndependDlg::CIndependDlg() : CModePage(kTable) {}
