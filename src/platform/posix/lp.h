// Printing the report through lp.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot::posix {

class Failure;
struct Destination;

// Print the report, n bytes, with lp (the destination's queue and title);
// false with the failure set, saying what to do instead, when it cannot.
bool print_with_lp(const Destination& destination, const uint8_t* report, size_t n,
                   Failure& failure);

} // namespace jot::posix
