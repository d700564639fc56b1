// The selection mode, from the selection argument.
//
// Only one character counts: the first, or the second when the first is a
// slash or a backslash (so /t and \t work as well as t). Case does not
// matter. A letter that is not a kind, or nothing at all, selects every
// kind.

#include "run/jotprint.h"

namespace jot {

uint8_t selection_mode(const char* argument)
{
    uint8_t letter = uint8_t(argument[0]);
    if (letter == '/' || letter == '\\')
        letter = uint8_t(argument[1]);
    if (letter >= 'a' && letter <= 'z')
        letter = uint8_t(letter - 0x20);
    return is_kind(letter) ? letter : ALL_KINDS;
}

} // namespace jot
