// The host program's command line: options, and the run's own operands.

#pragma once

#include "devices/device.h"
#include "paper/code_page.h"

namespace jot::posix {

// What the options ask for.
struct Options {
    const char* output = nullptr;        // -o FILE: a file, or "-" for standard output (as for
                                         // a data device without -o)
    const char* queue = nullptr;         // -P NAME: an lp queue instead of the default printer
    Device device = Device::unset;       // -T DEVICE; chosen by the destination when unset
    const char* paper_size = nullptr;    // --paper=NAME for pdf; the system's paper when unset
    const CodePage* code_page = nullptr; // --code-page=N, else JOTPRINT_CODE_PAGE's, else 437
    bool help = false;
    bool version = false;
    const char* note_file = nullptr; // NOTEFILE, the first operand
    const char* kind = nullptr;      // KIND, the operand after it
    const char* program = nullptr;   // argv[0], as jotprint was started: it finds the modules
};

class Failure;

// Read the options and operands from argv; false with the failure set
// when they are wrong. NOTEFILE is found either way.
bool parse_options(int argc, char** argv, Options& options, Failure& failure);

// Take what the environment sets where the options do not: the code page
// of JOTPRINT_CODE_PAGE (437 where it is unset or empty); false with the
// failure set when it names none.
bool take_environment(Options& options, Failure& failure);

// Write the synopsis line on standard error, after a bad command line.
void say_usage();

// Write the whole --help text on standard output; false when it cannot.
bool say_help();

} // namespace jot::posix
