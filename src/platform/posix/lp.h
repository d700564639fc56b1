// Printing the report through lp.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot::posix {

class Failure;
struct Destination;

// What a message that the report cannot be printed ends with: what to do instead.
inline constexpr const char* PRINT_INSTEAD =
    " (use -o FILE to save the report, or -o - to show it)";

// Print the report, n bytes, with lp (the destination's queue and title);
// false with the failure set, saying what to do instead, when it cannot.
bool print_with_lp(const Destination& destination, const uint8_t* report, size_t n,
                   Failure& failure);

} // namespace jot::posix
