// The activity log's words for a functional test: its start and verdict,
// each step's verdict, each measurement against its limits. The job puts
// them together (job/TestLines.h); the words live here alone.
#pragma once

namespace zv::text {

inline constexpr const char* kTestStarting = "开始功能测试：";  // + the plan's name
inline constexpr const char* kTestPassed = "功能测试通过";
inline constexpr const char* kTestFailed = "功能测试未通过：";           // + the failing step's name
inline constexpr const char* kTestNotForModel = "测试计划不适用于型号";  // + the unit's model
inline constexpr const char* kStep = "步骤";                             // "步骤3/6 NAME：通过"
inline constexpr const char* kColon = "：";
inline constexpr const char* kStepPassed = "通过";
inline constexpr const char* kStepFailed = "未通过";
inline constexpr const char* kStepError = "出错";
inline constexpr const char* kStepNotAsked = "通过（未询问）";  // a prompt passed by --yes
inline constexpr const char* kVoltage = "电压";
inline constexpr const char* kCurrent = "电流";
inline constexpr const char* kPower = "功率";
inline constexpr const char* kLimits = "，限 ";  // "CH1 电压 11.640 V，限 11.90–12.10"
inline constexpr const char* kLimitsTo = "–";
inline constexpr const char* kReplyUnreadable = "回读无法解析：";  // + the reply line
inline constexpr const char* kReplyNotExpected = "应答不符：";     // + the console's reply line
inline constexpr const char* kOutputsOff = "输出已关闭：";         // + the channels switched off
// The station's job: a plan it cannot run (+ the reader's words).
inline constexpr const char* kPlanRefused = "测试计划无法使用：";
// The station windows' row that chooses the plan.
inline constexpr const char* kPlanLabel = "测试计划:";
inline constexpr const char* kOpenPlan = "打开计划";
// The question box's title over a plan's prompt.
inline constexpr const char* kPromptTitle = "操作员确认";
inline constexpr const char* kPromptPass = "通过";
inline constexpr const char* kPromptFail = "不通过";
// Below a prompt in a Windows box, whose buttons are 是 and 否.
inline constexpr const char* kPromptYesNo = "（是 = 通过，否 = 不通过）";
inline constexpr const char* kPromptQuestion = "（p 通过 / f 不通过）";

}  // namespace zv::text
