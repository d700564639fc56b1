// The one question every reader of an entry's body asks: where it ends.
//
// A body ends at its first 0x00, or fills the entry to its last byte. The
// search looks at eight bytes at a time: a word holds a 0x00 byte exactly
// when (w - 0x0101...) & ~w & 0x8080... is not zero.

#include "run/jotprint.h"

namespace jot {

namespace {

constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGHS = 0x8080808080808080u;

} // namespace

int body_end(const Entry& entry)
{
    int p = BODY_START;
    for (; p + 8 <= ENTRY_SIZE; p += 8) {
        uint64_t word;
        __builtin_memcpy(&word, entry + p, sizeof word);
        if (((word - ONES) & ~word & HIGHS) != 0)
            break;
    }
    while (p < ENTRY_SIZE && entry[p] != 0x00)
        ++p;
    return p;
}

} // namespace jot
