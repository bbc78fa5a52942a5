// The activity log's words for the production record and the serial
// numbers it keeps: one table for the window, the station, scripted mode
// and the command line.
#pragma once

#include <string>

namespace zv::text {

// The record cannot be written: then its reason (SQLite's own words).
// Nothing that changes a unit starts.
inline constexpr const char* kRecordUnwritable = "生产记录无法写入，不能升级、下载图片或写序列号：";
// The same record at a connect or a console line: they go on, unrecorded.
inline constexpr const char* kRecordUnwritableService = "生产记录无法写入，连接和指令照常可用，但不作记录";
// A row of a running unit could not be kept: then the reason. The unit fails.
inline constexpr const char* kRecordRowFailed = "生产记录无法保存：";
// records=off in the settings, said once.
inline constexpr const char* kRecordCannotOpen = "生产记录无法打开: ";
inline constexpr const char* kRecordsOff = "生产记录已关闭（records=off）：不作记录，序列号也不查是否已用";
// The look-up of a number asked this station's record only.
inline constexpr const char* kSerialLineNotAsked = "生产记录服务器无法连接，序列号只查了本工位的记录";
// The block of the line's series this station holds is used up, and no
// new one can be drawn without the server.
inline constexpr const char* kSerialBlockUsedUp = "本工位领取的序列号段已用完，生产记录服务器无法连接，不能领取新号段";
// The record could not hand out a number: then the reason.
inline constexpr const char* kSerialSeriesFailed = "序列号无法从生产记录领取：";
// The window's and the station's question after the line saying where
// the number was taken: 确定 writes it again as rework, 取消 (the default)
// writes nothing.
inline constexpr const char* kSerialReworkQuestion = "确定作为返修，重新写入该序列号吗？";
// The field of the operator's name in the window and the station.
inline constexpr const char* kOperatorLabel = "操作员:";
// The operator confirmed the rework of a unit that holds its number.
inline constexpr const char* kSerialRework = "返修：重新写入该序列号";

// What the line's server did with the rows, one line each: not reached,
// login refused, every waiting row delivered, one row refused for its
// content, its certificate failed the check.
inline constexpr const char* kServerUnreachable = "生产记录服务器无法连接，记录暂存本机";
inline constexpr const char* kServerLoginRefused = "生产记录服务器拒绝登录（用户名、密码或数据库错误），记录暂存本机";
inline constexpr const char* kServerBacklogDelivered = "暂存的生产记录已全部上传";
inline constexpr const char* kServerRowRefused = "一条生产记录被服务器拒收，已保存在本机";
inline constexpr const char* kServerCertificateRefused =
    "生产记录服务器的证书未通过验证（签发机构不在 sslrootcert 中或主机名不符），记录暂存本机";

// Rows the line's server has not taken yet when a verb ends.
std::string RecordPendingLine(long long rows);
// Another program holds the record's lock: the tool waits up to `ms`.
std::string RecordLockWaitLine(long long ms);

// Where and when a number was taken: written with success, sent and never
// confirmed (`maybe`), or inside a block of the line's series that
// another station holds (`block`; `port` then empty). `when` is local time
// as the operator reads it.
std::string SerialTakenLine(const std::string& serial, const std::string& when, const std::string& station,
                            const std::string& port, bool maybe, bool block);

}  // namespace zv::text
