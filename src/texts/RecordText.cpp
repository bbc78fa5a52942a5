/*
 * Builds the production record's lines that carry values, by joining fixed words with the caller's
 * numbers and names.
 */
#include "texts/RecordText.h"

namespace zv::text {

std::string RecordLockWaitLine(long long ms) {
  std::string seconds = std::to_string(ms / 1000);
  // One decimal, cut and not rounded: 2500 gives 2.5, 1990 gives 1.9, and 2000 skips this and
  // gives 2.
  if (ms % 1000) seconds += "." + std::to_string(ms % 1000 / 100);
  return "生产记录文件被其他程序占用，等待其释放（最多" + seconds + "秒）…";
}

std::string RecordPendingLine(long long rows) {
  return "生产记录：" + std::to_string(rows) + " 条记录尚未上传到服务器，暂存本机，下次连接时上传";
}

std::string SerialTakenLine(const std::string& serial, const std::string& when, const std::string& station,
                            const std::string& port, bool maybe, bool block) {
  // Tested first, so block wins over maybe and the port is not used.
  if (block) return "序列号" + serial + "在工位" + station + "领取的号段内（" + when + "领取），不能在本工位写入";
  const std::string where = "工位" + station + (port.empty() ? "" : "（" + port + "）");
  if (maybe)
    return "序列号" + serial + "已于" + when + "在" + where +
           "发出写入但未得到确认，该仪器可能已持有，不能再写入另一台";
  return "序列号" + serial + "已于" + when + "在" + where + "写入，不能再写入另一台";
}

}  // namespace zv::text
