// The host program's command line: options, then the run's own operands.

#pragma once

#include "devices/device.h"

namespace jot::posix {

// What the options ask for.
struct Options {
    const char* output = nullptr;     // -o FILE: a file, or "-" for standard output (as for
                                      // a data device without -o)
    const char* queue = nullptr;      // -P NAME: an lp queue instead of the default printer
    Device device = Device::unset;    // -T DEVICE; chosen by the destination when unset
    const char* paper_size = nullptr; // --paper=NAME for pdf; the system's paper when unset
    bool help = false;
    bool version = false;
    int operands = 0;              // index in argv of NOTEFILE, the first operand
    const char* program = nullptr; // argv[0], as jotprint was started: it finds the modules
};

class Failure;

// Read the options from argv; false with the failure set when they are
// wrong. operands is set either way.
bool parse_options(int argc, char** argv, Options& options, Failure& failure);

// Write the synopsis line on standard error, after a bad command line.
void say_usage();

// Write the whole --help text on standard output; false when it cannot.
bool say_help();

} // namespace jot::posix
