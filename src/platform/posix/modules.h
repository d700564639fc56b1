// Where the host finds the modules it loads.

#pragma once

#include <limits.h>

namespace jot::posix {

// Put in path the place of a module, by its file name (jotprint-pdf.so),
// for the program started as program (argv[0]); false when the path does
// not fit.
bool module_path(const char* file, const char* program, char (&path)[PATH_MAX]);

} // namespace jot::posix
