// The station's words: the slot table and its commands, the states of a
// slot, why a unit failed, the counters and the lines of "全部开始". One
// table for the Qt and the Win32 station, so they read alike.
#pragma once

#include <cstddef>
#include <string>

namespace zv::text::station {

// The station window's title.
inline constexpr const char* kTitle = "ZV40测试工具 - 工位模式";
// The slot table's columns, as both windows head them.
inline constexpr const char* kSlotColumns[] = {"串口", "型号 / 序列号", "进度", "剩余时间", "状态", "最新日志"};
// The job's box: the files every slot runs and the numbers it writes.
inline constexpr const char* kJobBox = "生产任务";
inline constexpr const char* kFirmwareLabel = "程序文件:";
inline constexpr const char* kOpenFirmware = "打开文件";
inline constexpr const char* kPictureLabel = "图片路径:";
inline constexpr const char* kNoPicture = "不下载开机界面";  // the empty picture field's hint
inline constexpr const char* kOpenPicture = "打开图片";
inline constexpr const char* kNoPlan = "不做功能测试";  // the empty plan field's hint
inline constexpr const char* kSerialBox = "写入序列号";
inline constexpr const char* kModelLabel = "型号:";
inline constexpr const char* kFirstSerialLabel = "起始序列号:";
inline constexpr const char* kAutoStart = "接入后自动开始";
inline constexpr const char* kStartAll = "全部开始";
// The slots' box: a port to add, the table.
inline constexpr const char* kSlotBox = "工位";
inline constexpr const char* kPortLabel = "串口号:";
inline constexpr const char* kAddSlot = "添加工位";
// A port added twice: then the port.
inline constexpr const char* kSlotExists = "已有此串口的工位：";
// A slot's port that is not there now.
inline constexpr const char* kAbsentMark = "（未接入）";

// The per-slot start, as its button reads, and the other commands.
inline constexpr const char* kRetryAction = "重试";
inline constexpr const char* kNextUnitAction = "下一台";
inline constexpr const char* kCancelAction = "取消";
inline constexpr const char* kRemoveAction = "删除";
inline constexpr const char* kAddAllAction = "添加全部";
inline constexpr const char* kMoveUpAction = "上移";
inline constexpr const char* kMoveDownAction = "下移";
// 重试 on a slot whose port is not there.
inline constexpr const char* kRetryNoPort = "该工位的串口未接入，无法重试";

// A slot's state.
inline constexpr const char* kStateIdle = "空闲";
inline constexpr const char* kStateConnecting = "正在连接";
inline constexpr const char* kStateUpgrading = "程序下载中";
inline constexpr const char* kStatePicture = "图片下载中";
inline constexpr const char* kStateWritingSerial = "正在写入序列号";
inline constexpr const char* kStateTesting = "功能测试中";
inline constexpr const char* kStateDone = "完成";
inline constexpr const char* kStateFailed = "失败";
inline constexpr const char* kStateCancelled = "已取消";

// Why a unit failed: the step that failed, then what happened (after "：").
inline constexpr const char* kFailed = "失败";
inline constexpr const char* kConnectFailed = "连接失败";
inline constexpr const char* kFirmwareFailed = "程序下载失败";
inline constexpr const char* kPictureFailed = "图片下载失败";
inline constexpr const char* kSerialFailed = "序列号写入失败";
inline constexpr const char* kTestFailed = "功能测试失败";
inline constexpr const char* kConsoleFailed = "指令失败";
inline constexpr const char* kReleaseFailed = "释放仪器失败";
inline constexpr const char* kOpenFailed = "串口打开失败";
inline constexpr const char* kUnitRefused = "仪器拒绝";
inline constexpr const char* kUnitNoReply = "仪器无应答";
inline constexpr const char* kPortLost = "串口连接已断开";
inline constexpr const char* kInvalid = "数据无效";
// The number is another unit's, or the unit refused to take it.
inline constexpr const char* kSerialTakenElsewhere = "序列号已写入其他仪器";
inline constexpr const char* kSerialDeclined = "序列号写入失败：仪器拒绝";

// The counters: "通过 7 台    失败 1 台    一次通过率 75.0%    平均每台 41.3 秒",
// the yield once a unit is counted, the average once one passed.
std::string CountersLine(int passed, int failed, int firstPass, double averageSeconds);
// "全部开始" numbered `started` units and left `left` unstarted: the series
// reached unit 999.
std::string SeriesShortLine(std::size_t started, std::size_t left);
// "全部开始" left `n` slots alone whose units passed.
std::string PassedLeftAloneLine(std::size_t n);

}  // namespace zv::text::station
