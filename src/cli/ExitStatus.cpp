/*
 * Finds a status's row by a linear search of the table and folds many statuses into one; an empty
 * list gives Ok.
 */
#include "cli/ExitStatus.h"

namespace zv::cli {

const StatusRow& RowOf(Status s) {
  for (const StatusRow& row : kStatusTable)
    if (row.status == s) return row;
  return kStatusTable[0];
}

Status Overall(std::span<const Status> perPort) {
  Status worst = Status::Ok;
  for (Status s : perPort) {
    if (s == Status::Interrupted) return s;
    if (ExitCode(s) > ExitCode(worst)) worst = s;
  }
  return worst;
}

}  // namespace zv::cli
