// What the command line needs to know of its output streams.
#pragma once

#include <cstdio>

namespace zv {

// True when the stream is a terminal (a live display can be drawn on it).
bool IsTerminal(std::FILE* stream);
// Columns of the terminal behind the stream; 80 when it does not say.
int TerminalColumns(std::FILE* stream);

}  // namespace zv
