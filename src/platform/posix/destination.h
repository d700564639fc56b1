// Where the report goes on the host: a file, standard output, or lp.

#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace jot::posix {

class Failure;

// Where the command line sends the report.
struct Destination {
    const char* file = nullptr;  // -o FILE; "-" is standard output
    const char* queue = nullptr; // -P NAME; without it and without a file, the default printer
    const char* title = "";      // the print job's title: the note file's name
};

// Deliver the whole report, n bytes, to the destination; false with the
// failure set when it could not. note_file is the note file's status: the
// report is never written over it.
bool deliver(const Destination& destination, const uint8_t* report, size_t n,
             const struct stat& note_file, Failure& failure);

} // namespace jot::posix
