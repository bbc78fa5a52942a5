// What the command line needs to know of its output streams.
#pragma once

#include <cstdio>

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

}  // namespace zv
