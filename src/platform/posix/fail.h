// The one way jotprint reports a failure on standard error.

#pragma once

#include <string>

namespace jotprint {

// Exit statuses of the program.
enum class Exit : int {
    printed = 0,  // the report was printed
    no_notes = 1, // the file was accepted but no note was taken for the mode
    failure = 2,  // every other failure
};

// Write "jotprint: what: why" on standard error.
void warn(const std::string& what, const std::string& why);

// The text of an errno value, as strerror gives it.
std::string reason(int error);

} // namespace jotprint
