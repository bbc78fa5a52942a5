// What the command line needs to know of its output streams.
#pragma once

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

namespace zv {

// True when the stream is a terminal (a live display can be drawn on it).
bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind the stream; 80 when it does not say.
int TerminalColumns(std::FILE* stream);
// Changes when the terminal may have been resized (SIGWINCH): a display
// that fits its width reads TerminalColumns again then. The first call
// starts the watching, for the rest of the process.
unsigned TerminalResizes();
// A reader that goes away (`zvtool … | head`) makes writes fail instead of
// killing the process mid-transfer, so the ports can still be stopped.
void IgnoreBrokenPipe();
// True when an operator can answer a question on standard input (a
// terminal; on Windows the console, also one the program joined).
bool CanAskOnTerminal();
// The next line typed on standard input, without its line end; nullopt at
// the end of the input or once `stop` is raised (looked at every 100 ms).
std::optional<std::string> ReadTerminalLine(const std::atomic<bool>& stop);

// A file that grows past the process's size limit (ulimit -f) fails its
// write with an error the caller reports (a record that cannot be written)
// instead of ending the tool with SIGXFSZ mid-transfer.
void IgnoreFileSizeLimitSignal();

}  // namespace zv
