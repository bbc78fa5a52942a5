/*
 * Builds the records view's lines that carry counts, paths or a run's details. The functions only
 * join the strings they are given, so times and outcomes must arrive already worded.
 */
#include "texts/RecordsViewText.h"

namespace zv::text::records_view {

std::string ShownLine(std::size_t shown, bool more) {
  if (!more) return "显示 " + std::to_string(shown) + " 条";
  // Here the count is what the view shows, not how many rows match.
  return "只显示最新的 " + std::to_string(shown) + " 条，还有更多记录符合条件，请缩小筛选范围";
}

std::string PendingLine(long long pending) {
  return "本工位还有 " + std::to_string(pending) + " 条记录未上传到服务器，未列出";
}

std::string ExportedLine(std::size_t rows, const std::string& path) {
  return "已导出 " + std::to_string(rows) + " 条: " + path;
}

std::string ReportWrittenLine(const std::string& path) { return "报表已生成: " + path; }

std::string RunHeading(const std::string& began, const std::string& station, const std::string& port,
                       const std::string& operatorName, const std::string& model, const std::string& serial,
                       const std::string& how) {
  std::string s = began + "  " + station + "  " + port;
  if (!operatorName.empty()) s += "  操作员 " + operatorName;
  // A missing model or serial number becomes a dash, so both places stay filled, whereas an empty
  // operator drops its part above.
  s += "  " + (model.empty() ? std::string("-") : model) + "  " + (serial.empty() ? std::string("-") : serial);
  return s + "  " + how;
}

}  // namespace zv::text::records_view
