#include "app/pages/SeriesDlg1.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"

namespace {

constexpr FreeEntry kSetpointEntry{{1091, zv::kSeries.voltage, "电压设置格式错误"},
                                   {1092, zv::kSeries.current, "电流设置格式错误"}};
constexpr FreeEntry kLimitEntry{{1094, zv::kSeries.ovp, "OVP设置格式错误"}, {1095, zv::kSeries.ocp, "OCP设置格式错误"}};

// No channel choice: the page addresses CH1, the channel its base keeps.
constexpr ActionRow kActions[] = {
    {1097, Action::ModeSwitch, "SERIES", {}, "切换到串联模式成功", "切换失败"},
    {1073, Action::Setpoints, "0.000", "2.000", "设置参数0V、2A成功", "设置参数0V、2A失败"},
    {1076, Action::Setpoints, "30.000", "3.000", "设置参数30V,3A成功", "设置参数30V,3A失败"},
    {1077, Action::Setpoints, "60.000", "3.000", "设置参数60V,3A成功", "设置参数60V,3A失败"},
    {1093, Action::Setpoints, {}, {}, "设置成功", "设置失败", &kSetpointEntry},
    {1080, Action::Limits, "5.000", "2.000", "设置OVP=5V，OCP=2A成功", "设置失败"},
    {1081, Action::Limits, "35.000", "1.000", "设置OVP=35V，OCP=1A成功", "设置失败"},
    {1096, Action::Limits, "65.000", "2.000", "设置OVP=65V，OCP=2A成功", "设置失败"},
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

const PageTable kTable{&zv::res::SeriesPage, "请先切换到串联模式", kActions};

}  // namespace

CSeriesDlg::CSeriesDlg() : CModePage(kTable) {}
