#include "app/pages/SeriesDlg1.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"
#include "texts/PageText.h"

namespace {

using namespace zv::text;

constexpr FreeEntry kSetpointEntry{{1091, zv::kSeries.voltage, kVoltageFormat},
                                   {1092, zv::kSeries.current, kCurrentFormat}};
constexpr FreeEntry kLimitEntry{{1094, zv::kSeries.ovp, kOvpFormat}, {1095, zv::kSeries.ocp, kOcpFormat}};

// No channel choice: the page addresses CH1, the channel its base keeps.
constexpr ActionRow kActions[] = {
    {1097, Action::ModeSwitch, "SERIES", {}, kSeriesSwitched, kSwitchFailed},
    {1073, Action::Setpoints, "0.000", "2.000", kSet0V2A, kSet0V2AFailed},
    {1076, Action::Setpoints, "30.000", "3.000", kSet30V3A, kSet30V3AFailed},
    {1077, Action::Setpoints, "60.000", "3.000", kSet60V3A, kSet60V3AFailed},
    {1093, Action::Setpoints, {}, {}, kSetOk, kSetFailed, &kSetpointEntry},
    {1080, Action::Limits, "5.000", "2.000", kLimits5V2A, kSetFailed},
    {1081, Action::Limits, "35.000", "1.000", kLimits35V1A, kSetFailed},
    {1096, Action::Limits, "65.000", "2.000", kLimits65V2A, kSetFailed},
    {1078, Action::Limits, {}, {}, kSetOk, kSetFailed, &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1079, Action::ProtectSwitch, {}, {}, kProtectSwitched, kProtectFailed},
    {1043, Action::Output, "ON", {}, kOutputOn, {}},
    {1044, Action::Output, "OFF", {}, kOutputOff, {}},
    {1061, Action::Display, "WAVE", {}, kDisplayWave, kDisplayFailed},
    {1060, Action::Display, "NORMAL", {}, kDisplayNormal, kDisplayFailed},
    {1045, Action::Readback, {}, {}, {}, kReadbackError},
};

const PageTable kTable{&zv::res::SeriesPage, kSeriesGuard, kActions};

}  // namespace

CSeriesDlg::CSeriesDlg() : CModePage(kTable) {}
