// Body line breaking.
//
// The body is printed in lines of at most 64 characters: a line feed takes
// the place of the last space that keeps the line within 64 columns, and
// the next line is measured from there. A body built from text lines never
// holds more than 23 bytes without a space, so a space is always found.

#include "notefile/notefile.h"

namespace jot {

namespace {

inline constexpr int LINE_WIDTH = 64;

} // namespace

void break_body_lines(Entry& entry)
{
    int end = body_end(entry);
    int lowest = BODY_START;
    for (int n = BODY_START + LINE_WIDTH; n < ENTRY_SIZE && end > n;) {
        int p = n;
        while (p >= lowest && entry[p] != SPACE)
            --p;
        if (p < lowest)
            return; // a word longer than a line: leave it whole
        entry[p] = LINE_FEED;
        lowest = p + 1;
        n = p + 1 + LINE_WIDTH;
    }
}

} // namespace jot
