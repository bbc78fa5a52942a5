// `zvtool ports --set-latency MS`: the one place the tool writes an
// adapter's latency timer.
#pragma once

namespace zv::cli {

struct Invocation;

// Writes the timer of every --port, else of every FTDI adapter listed.
int RunSetLatency(const Invocation& inv);

}  // namespace zv::cli
