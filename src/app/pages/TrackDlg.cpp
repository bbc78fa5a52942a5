#include "app/pages/TrackDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"

namespace {

constexpr FreeEntry kSetpointEntry{{1091, zv::kTrack.voltage, "电压设置格式错误"},
                                   {1092, zv::kTrack.current, "电流设置格式错误"}};
constexpr FreeEntry kLimitEntry{{1094, zv::kTrack.ovp, "电压设置格式错误"}, {1095, zv::kTrack.ocp, "电流设置格式错误"}};

// The ids of this page's buttons differ from the other pages' from 1076 on.
// The output buttons switch both channels whichever is chosen.
constexpr ActionRow kActions[] = {
    {1082, Action::ModeSwitch, "TRACK", {}, "切换到正负模式成功", "切换失败"},
    {1041, Action::Channel, "CH1"},
    {1042, Action::Channel, "CH2"},
    {1073, Action::Setpoints, "1.000", "3.000", "设置成功", "设置失败，请重试"},
    {1081, Action::Setpoints, "15.000", "3.000", "设置成功", "设置失败，请重试"},
    {1083, Action::Setpoints, "30.000", "3.000", "设置成功", "设置失败，请重试"},
    {1093, Action::Setpoints, {}, {}, "设置成功", "设置失败", &kSetpointEntry},
    {1086, Action::Limits, "5.000", "2.000", "设置OVP=5V，OCP=2A成功", "设置失败"},
    {1087, Action::Limits, "16.000", "1.000", "设置OVP=16V，OCP=1A成功", "设置失败"},
    {1096, Action::Limits, "33.000", "3.000", "设置OVP=33V，OCP=3A成功", "设置失败"},
    {1084, Action::Limits, {}, {}, "设置成功", "设置失败", &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1085, Action::ProtectSwitch, {}, {}, "保护功能开关设置成功", "保护功能开关设置失败"},
    {1078, Action::OutputBoth, "ON", {}, "通道输出打开成功", {}},
    {1077, Action::OutputBoth, "OFF", {}, "通道输出关闭成功", {}},
    {1080, Action::Display, "WAVE", {}, "切换显示为波形显示成功", "切换显示模式失败"},
    {1079, Action::Display, "NORMAL", {}, "切换显示为字符显示成功", "切换显示模式失败"},
    {1076, Action::Readback, {}, {}, {}, "回读错误"},
};

const PageTable kTable{&zv::res::TrackPage, "请先切换到正负模式", kActions};

}  // namespace

CTrackDlg::CTrackDlg() : CModePage(kTable) {}
