// The host's command line: options, then the note file's command line.

#pragma once

#include "platform/posix/output.h"

#include <string>

namespace jotprint {

struct Options {
    Destination destination;
    bool help = false;
    bool version = false;
    int operands = 0; // index in argv of NOTEFILE, the first operand
};

// Read the options from argv; false with a message in error when they are wrong.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The synopsis line.
std::string usage();

// The whole --help text.
std::string help();

} // namespace jotprint
