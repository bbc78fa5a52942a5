#include "app/pages/IndependDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"
#include "texts/PageText.h"

namespace {

using namespace zv::text;

constexpr FreeEntry kSetpointEntry{{1091, zv::kIndepend.voltage, kVoltageFormat},
                                   {1092, zv::kIndepend.current, kCurrentFormat}};
constexpr FreeEntry kLimitEntry{{1094, zv::kIndepend.ovp, kVoltageFormat}, {1095, zv::kIndepend.ocp, kCurrentFormat}};

constexpr ActionRow kActions[] = {
    {1030, Action::ModeSwitch, "INDEPEND", {}, kIndependSwitched, kSwitchFailed},
    {1041, Action::Channel, "CH1"},
    {1042, Action::Channel, "CH2"},
    {1073, Action::Setpoints, "0.200", "1.000", kSet200mV1A, kSetFailed},
    {1076, Action::Setpoints, "18.000", "3.000", kSet18V3A, kSetFailed},
    {1077, Action::Setpoints, "30.000", "1.000", kSet30V1A, kSetFailed},
    {1093, Action::Setpoints, {}, {}, kSetOk, kSetFailed, &kSetpointEntry},
    {1080, Action::Limits, "5.000", "2.000", kLimits5V2A, kSetFailed},
    {1081, Action::Limits, "16.000", "1.000", kLimits16V1A, kSetFailed},
    {1096, Action::Limits, "33.000", "3.000", kLimits33V3A, kSetFailed},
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

const PageTable kTable{&zv::res::IndependPage, kIndependGuard, kActions};

}  // namespace

CIndependDlg::CIndependDlg() : CModePage(kTable) {}
