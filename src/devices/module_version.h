// What a module of jotprint's (jotprint-pdf.so, jotprint-cups.so) says of
// itself: the version of jotprint it was made with, and the size of what
// the host hands it. The host holds both to its own before it calls the
// module, for a module of another jotprint would read what it is handed
// otherwise.

#pragma once

#include <stddef.h>

extern "C" {

struct JotprintModule {
    const char* version;
    size_t shared_size; // of the job, or the answer, the host and the module share
};

// Every module defines one, under this name.
extern const JotprintModule jotprint_module;

} // extern "C"
