// The activity log's words for what a session reports: one table for every
// front end, so the window and the command line say the same thing about
// the same outcome.
#pragma once

#include <vector>

#include "platform/SerialPort.h"
#include "session/Session.h"

namespace zv::text {

// The second line after "串口打开失败"; nullptr when there is nothing more to say.
const char* OpenFailureReason(OpenError why);

// Lines for a connect, in order.
std::vector<const char*> ConnectLines(const ConnectResult& r);

// The success, termination and failure texts of a transfer kind.
struct TransferTexts {
  const char* parsing;  // the file is being read
  const char* parsed;   // the file was taken
  const char* refused;  // the file was refused
  const char* starting; // nullptr: the kind logs nothing before its opening command
  const char* succeeded;
  const char* terminated;
  const char* failed;
};
const TransferTexts& TextsOf(TransferKind kind);

// Lines for a transfer that ended (opening command refused or unanswered,
// data phase or ":END" failed, cancelled, or done).
std::vector<const char*> TransferLines(TransferKind kind, const TransferResult& r);

// The line of an exchange that got no answer or lost its port; nullptr otherwise.
const char* ReplyFailureLine(Outcome o);

// Lines for a write of model and serial number.
std::vector<const char*> WriteInfoLines(Outcome o);

}  // namespace zv::text
