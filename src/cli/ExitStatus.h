// How one port's run ended, and what the process returns for it. The
// codes are part of the command line's contract with the scripts of the
// production line: never renumber them.
#pragma once

#include <span>
#include <string_view>

namespace zv::cli {

enum class Status {
  Ok,
  LocalFile,    // the production record, the script or the trace could not be read or written
  Usage,        // the command line was wrong; nothing was done
  File,         // the firmware, picture or test plan file was refused; no port was touched
  PortOpen,     // the port could not be opened (missing, busy, no access, not a serial device)
  NotSet,       // ports --set-latency: the adapter's timer was not written (no rights, no FTDI adapter)
  NoReply,      // the instrument did not answer before anything was changed
  Refused,      // the instrument answered, but not with acceptance
  Failed,       // a transfer or write started and did not complete
  Interrupted,  // stopped from outside: an interrupt, a termination, a hang-up, or Windows' equivalents;
                // or output that could not be written
  TestFailed,   // a unit failed its test: a measurement outside its limits, a reply not as expected, a FAIL
};

struct StatusRow {
  Status status;
  int code;
  std::string_view word;     // in result lines and JSON
  std::string_view meaning;  // in --help (unless the system words it otherwise) and the README
};

inline constexpr StatusRow kStatusTable[] = {
    {Status::Ok, 0, "ok", "every port succeeded"},
    {Status::LocalFile, 1, "local file", "the production record, the script or the trace cannot be read or written"},
    {Status::Usage, 2, "usage",
     "the command line or the records= setting is wrong (unknown option or verb, missing value)"},
    {Status::File, 3, "file error", "the firmware, picture or test plan file was refused; no port was touched"},
    {Status::PortOpen, 4, "port not opened", "a port is missing, held by another program, or not a serial device"},
    {Status::NotSet, 4, "not set", "ports --set-latency: a latency timer was not written (no rights, no FTDI adapter)"},
    {Status::NoReply, 5, "no reply", "an instrument did not answer"},
    {Status::Refused, 6, "refused", "an instrument refused the connection or the command"},
    {Status::Failed, 7, "transfer failed", "a transfer started and did not complete"},
    {Status::Interrupted, 8, "interrupted",
     "Ctrl-C, SIGTERM or SIGHUP stopped the run, or its output could not be written"},
    // Above 1 to 7: a run where one unit failed its test and another did
    // not answer exits with 9; the result lines tell each port's own.
    {Status::TestFailed, 9, "test failed",
     "test: a unit failed its test (a measurement outside its limits, a reply not as expected, an operator's FAIL)"},
};

const StatusRow& RowOf(Status s);
inline int ExitCode(Status s) { return RowOf(s).code; }

// The process's status over all ports: Ok only when every port is; an
// interrupt wins; otherwise the highest code among the ports.
Status Overall(std::span<const Status> perPort);

}  // namespace zv::cli
