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

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

// The last space at or below p and at or above lowest; below lowest when
// there is none. Eight bytes are looked at a step: the expression marks
// with its high bit exactly the bytes of a word that are spaces, and the
// highest mark is the last space.
int last_space(const Entry& entry, int p, int lowest)
{
    for (; p - 7 >= lowest; p -= 8) {
        uint64_t word;
        __builtin_memcpy(&word, entry + p - 7, sizeof word);
        uint64_t t = word ^ EIGHT_SPACES;
        uint64_t spaces = ~(((t & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | t | LOW_SEVEN_BITS);
        if (spaces != 0)
            return p - 7 + (63 - __builtin_clzll(spaces)) / 8;
    }
    while (p >= lowest && entry[p] != SPACE)
        --p;
    return p;
}

} // namespace

void break_body_lines(Entry& entry)
{
    int end = body_end(entry);
    int lowest = BODY_START;
    for (int n = BODY_START + LINE_WIDTH; n < ENTRY_SIZE && end > n;) {
        int p = last_space(entry, n, lowest);
        if (p < lowest)
            return; // a word longer than a line: leave it whole
        entry[p] = LINE_FEED;
        lowest = p + 1;
        n = p + 1 + LINE_WIDTH;
    }
}

} // namespace jot
