#include "app/pages/ParallelDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"
#include "texts/PageText.h"

namespace {

using namespace zv::text;

constexpr FreeEntry kSetpointEntry{{1091, zv::kParallel.voltage, kVoltageFormat},
                                   {1092, zv::kParallel.current, kCurrentFormat}};
constexpr FreeEntry kLimitEntry{{1094, zv::kParallel.ovp, kOvpFormat}, {1095, zv::kParallel.ocp, kOcpFormat}};

// No channel choice: the page addresses CH1, the channel its base keeps.
// The mode switch leaves its report to the builder's own line.
constexpr ActionRow kActions[] = {
    {1082, Action::ModeSwitch, "PARALLEL", {}, {}, {}},
    {1073, Action::Setpoints, "0.000", "6.000", kSetOk, kSetFailed},
    {1076, Action::Setpoints, "15.000", "3.000", kSetOk, kSetFailed},
    {1077, Action::Setpoints, "30.000", "6.000", kSetOk, kSetFailed},
    {1093, Action::Setpoints, {}, {}, kSetOk, kSetFailed, &kSetpointEntry},
    {1080, Action::Limits, "5.000", "1.000", kSetOk, kSetFailed},
    {1081, Action::Limits, "20.000", "5.000", kSetOk, kSetFailed},
    {1096, Action::Limits, "33.000", "6.600", kSetOk, kSetFailed},
    {1078, Action::Limits, {}, {}, kSetOk, kSetFailed, &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1079, Action::ProtectSwitch, {}, {}, kSetOk, kSetFailed},
    {1043, Action::Output, "ON", {}, kOutputOn, {}},
    {1044, Action::Output, "OFF", {}, kOutputOff, {}},
    {1061, Action::Display, "WAVE", {}, kDisplayWave, kDisplayFailed},
    {1060, Action::Display, "NORMAL", {}, kDisplayNormal, kDisplayNormalFailed},
    {1045, Action::Readback, {}, {}, {}, kReadbackError},
};

const PageTable kTable{&zv::res::ParallelPage, kParallelGuard, kActions};

}  // namespace

CParallelDlg::CParallelDlg() : CModePage(kTable) {}
