// The utf8 device.
//
// Most lines of a report are printable ASCII (0x20 to 0x7E), which is its
// own UTF-8: such a line is told eight bytes at a time and written whole;
// only the cells of other lines are looked up one by one.

#include "paper/utf8_text.h"

namespace jot {

namespace {

constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGHS = 0x8080808080808080u;

// Tell whether all eight bytes of word lie in 0x20 to 0x7E: with the high
// bits cleared no sum carries from one byte into the next, and a byte is
// printable when its high bit is clear, adding 0x60 sets it and adding
// 0x01 does not.
constexpr bool all_printable(uint64_t word)
{
    uint64_t low = word & ~HIGHS;
    uint64_t from_space = (low + ONES * 0x60) & HIGHS;
    uint64_t from_delete = (low + ONES) & HIGHS;
    return ((from_space ^ HIGHS) | from_delete | (word & HIGHS)) == 0;
}

// Tell whether all n cells are printable ASCII, their own UTF-8: a word at
// a time, the last word ending with the line (and so overlapping the one
// before it) where n is not a multiple of eight.
bool line_is_printable(const uint8_t* cells, int n)
{
    if (n < 8) {
        for (int k = 0; k < n; ++k)
            if (cells[k] < 0x20 || cells[k] > 0x7E)
                return false;
        return true;
    }
    uint64_t word;
    for (int k = 0; k + 8 < n; k += 8) {
        __builtin_memcpy(&word, cells + k, sizeof word);
        if (!all_printable(word))
            return false;
    }
    __builtin_memcpy(&word, cells + n - 8, sizeof word);
    return all_printable(word);
}

} // namespace

void Utf8Text::line(const uint8_t* cells, int n)
{
    // The blanks at the end go: spaces eight at a time (a header line ends
    // in thirty or more), then spaces and 0x00 bytes, whose glyph is blank.
    uint64_t word;
    while (n >= 8 && (__builtin_memcpy(&word, cells + n - 8, sizeof word), word == ONES * 0x20))
        n -= 8;
    while (n > 0 && (cells[n - 1] == 0x20 || cells[n - 1] == 0x00))
        --n;
    if (line_is_printable(cells, n)) {
        out_.write(cells, size_t(n));
    } else {
        for (int k = 0; k < n; ++k) {
            uint8_t bytes[3];
            out_.write(bytes, size_t(put_utf8(glyph(cells[k]), bytes)));
        }
    }
    out_.put(0x0A);
}

} // namespace jot
