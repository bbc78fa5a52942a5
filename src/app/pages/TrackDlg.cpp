#include "app/pages/TrackDlg.h"

#include "app/pages/PageTable.h"
#include "res/Templates.h"
#include "texts/PageText.h"

namespace {

using namespace zv::text;

constexpr FreeEntry kSetpointEntry{{1091, zv::kTrack.voltage, kVoltageFormat},
                                   {1092, zv::kTrack.current, kCurrentFormat}};
constexpr FreeEntry kLimitEntry{{1094, zv::kTrack.ovp, kVoltageFormat}, {1095, zv::kTrack.ocp, kCurrentFormat}};

// The ids of this page's buttons differ from the other pages' from 1076 on.
// The output buttons switch both channels whichever is chosen.
constexpr ActionRow kActions[] = {
    {1082, Action::ModeSwitch, "TRACK", {}, kTrackSwitched, kSwitchFailed},
    {1041, Action::Channel, "CH1"},
    {1042, Action::Channel, "CH2"},
    {1073, Action::Setpoints, "1.000", "3.000", kSetOk, kSetFailedRetry},
    {1081, Action::Setpoints, "15.000", "3.000", kSetOk, kSetFailedRetry},
    {1083, Action::Setpoints, "30.000", "3.000", kSetOk, kSetFailedRetry},
    {1093, Action::Setpoints, {}, {}, kSetOk, kSetFailed, &kSetpointEntry},
    {1086, Action::Limits, "5.000", "2.000", kLimits5V2A, kSetFailed},
    {1087, Action::Limits, "16.000", "1.000", kLimits16V1A, kSetFailed},
    {1096, Action::Limits, "33.000", "3.000", kLimits33V3A, kSetFailed},
    {1084, Action::Limits, {}, {}, kSetOk, kSetFailed, &kLimitEntry},
    {1074, Action::ProtectState, "ON"},
    {1075, Action::ProtectState, "OFF"},
    {1085, Action::ProtectSwitch, {}, {}, kProtectSwitched, kProtectFailed},
    {1078, Action::OutputBoth, "ON", {}, kOutputOn, {}},
    {1077, Action::OutputBoth, "OFF", {}, kOutputOff, {}},
    {1080, Action::Display, "WAVE", {}, kDisplayWave, kDisplayFailed},
    {1079, Action::Display, "NORMAL", {}, kDisplayNormal, kDisplayFailed},
    {1076, Action::Readback, {}, {}, {}, kReadbackError},
};

const PageTable kTable{&zv::res::TrackPage, kTrackGuard, kActions};

}  // namespace

CTrackDlg::CTrackDlg() : CModePage(kTable) {}
