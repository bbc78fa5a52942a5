#include "texts/FileText.h"

#include "texts/OutcomeText.h"

namespace zv::text {

std::vector<std::string> FileLines(const TransferFile& file) {
  const TransferTexts& t = TextsOf(file.kind);
  if (file.Ok()) return {t.parsed};
  std::vector<std::string> lines;
  // The fault first, then the refusal the operator knows.
  if (file.status == TransferFileStatus::CannotOpen)
    lines.push_back(kCannotOpenFile);
  else if (!file.detail.empty())
    lines.push_back(file.detail);
  lines.push_back(t.refused);
  return lines;
}

}  // namespace zv::text
