// The run's surroundings: the terminal it draws on, Ctrl-C, and the
// processors it may use.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tolvanex_cli {

bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` writes to: 0 when it is none; a
// terminal that tells no size counts as 80 columns.
std::size_t TerminalColumns(std::FILE* stream);
// True once after the terminal's size changed (SIGWINCH), from the first
// call of TerminalColumns on. Windows has no such signal: always true.
bool TerminalResized();

// Ctrl-C (and, on Windows, Ctrl-Break) from the first call on: the first one
// only sets the flag that Interrupted() reads; a second one ends the process
// at once, as if nothing were watching.
void WatchInterrupts();
bool Interrupted();

// The processors the tool may run on (its affinity, as a container or
// taskset limits it); at least 1.
unsigned UsableProcessors();

}  // namespace tolvanex_cli
