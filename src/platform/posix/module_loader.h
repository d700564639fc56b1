// Finding and loading jotprint's own modules: the libraries that hold what
// needs a heavy library of its own (cairo, libcups), so that only a run
// that needs it loads it.

#pragma once

#include <stddef.h>

namespace jot::posix {

class Failure;

// Tell whether the module file (jotprint-pdf.so) is installed for the
// program started as program (argv[0]).
bool module_installed(const char* file, const char* program);

// Load the module file of the program started as program, made by this
// jotprint for what it shares with the host, shared_size bytes; nullptr
// with the failure set, saying why, when it does not load: "the WHAT
// module FILE is not installed", one that is no regular file or is cut
// short, a module of another jotprint, or the loader's reason, with
// library_hint (" (is cairo installed?)") where a library the module
// needs is missing. It stays loaded, with its libraries, to the end.
void* load_module(const char* file, const char* program, const char* what, size_t shared_size,
                  const char* library_hint, Failure& failure);

} // namespace jot::posix
