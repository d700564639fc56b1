// The utf8 device.
//
// Most lines of a report are printable ASCII (0x20 to 0x7E), which is its
// own UTF-8: such a line is told sixteen bytes at a time, in the
// compiler's vectors (SSE2 on x86-64, plain words where a target has no
// vectors), and written whole; only the cells of other lines are looked up
// one by one.

#include "devices/utf8_text.h"

namespace jot {

namespace {

constexpr uint64_t ONES = 0x0101010101010101u;

// Sixteen cells, and sixteen yes-or-no answers (0 or all ones).
typedef uint8_t Cells16 __attribute__((vector_size(16)));
typedef int8_t Answers16 __attribute__((vector_size(16)));

// Tell whether all n cells are printable ASCII, their own UTF-8: sixteen
// at a time where the line has them, the last sixteen ending with the line
// (and so overlapping the ones before), else a byte at a time.
bool line_is_printable(const uint8_t* cells, int n)
{
    if (n >= 16) {
        Answers16 outside = {};
        Cells16 v;
        for (int k = 0; k + 16 < n; k += 16) {
            __builtin_memcpy(&v, cells + k, sizeof v);
            outside |= Answers16(v - 0x20 > 0x5E);
        }
        __builtin_memcpy(&v, cells + n - 16, sizeof v);
        outside |= Answers16(v - 0x20 > 0x5E);
        uint64_t halves[2];
        __builtin_memcpy(halves, &outside, sizeof halves);
        return (halves[0] | halves[1]) == 0;
    }
    for (int k = 0; k < n; ++k)
        if (cells[k] < 0x20 || cells[k] > 0x7E)
            return false;
    return true;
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
