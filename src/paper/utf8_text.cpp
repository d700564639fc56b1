// The utf8 device.
//
// Most of a report is printable ASCII (0x20 to 0x7E), which is its own
// UTF-8: such runs are found eight bytes at a time and written whole, and
// only the other bytes are looked up one by one. That keeps the device's
// cost on the largest report near that of the raw bytes.

#include "paper/utf8_text.h"

namespace jot {

namespace {

constexpr uint64_t ONES = 0x0101010101010101u;
constexpr uint64_t HIGHS = 0x8080808080808080u;

// Tell whether all eight bytes of word lie in 0x20 to 0x7E.
constexpr bool all_printable(uint64_t word)
{
    uint64_t below_space = (word - ONES * 0x20) & ~word & HIGHS;
    uint64_t above_tilde = ((word + ONES * (0x7F - 0x7E)) | word) & HIGHS;
    return (below_space | above_tilde) == 0;
}

// Tell whether a byte is printable ASCII, its own UTF-8.
constexpr bool printable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

} // namespace

void Utf8Text::line(const uint8_t* cells, int n)
{
    while (n > 0 && glyph(cells[n - 1]) == 0x20)
        --n;
    int k = 0;
    while (k < n) {
        int run = k;
        for (; run + 8 <= n; run += 8) {
            uint64_t word;
            __builtin_memcpy(&word, cells + run, sizeof word);
            if (!all_printable(word))
                break;
        }
        while (run < n && printable(cells[run]))
            ++run;
        out_.write(cells + k, size_t(run - k));
        if (run == n)
            break;
        uint8_t bytes[3];
        out_.write(bytes, size_t(put_utf8(glyph(cells[run]), bytes)));
        k = run + 1;
    }
    out_.put(0x0A);
}

} // namespace jot
