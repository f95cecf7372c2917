// Counts the program's C++ heap allocations, the library's included (the
// shared library resolves operator new to this program's).
#pragma once

long NewCalls();
