// The utf8 device.
//
// Most lines of a report are printable ASCII (0x20 to 0x7E), which is its
// own UTF-8. Such a line is copied into the device's block sixteen cells at
// a time, in the compiler's vectors (SSE2 on x86-64, plain words where a
// target has no vectors), and told printable on the way; only the cells of
// other lines are looked up one by one. The blanks that end a line are
// found eight at a time. The block goes to the printer in one write when
// it fills and at the end of each sheet, so that a line costs the printer
// nothing, and the device calls nothing for a line.

#include "devices/utf8_text.h"

#include "devices/render.h"
#include "run/jotprint.h"

namespace jot {

namespace {

// The cells of a line that show: the spaces and 0x00 bytes at its end,
// whose glyph is blank, go. They are found eight at a time (a header line
// ends in thirty spaces or more); in the last word that is not all blank,
// the place of the last cell that is not comes from its bits.
int shown_length(const uint8_t* cells, int n)
{
    if (n > 0 && !is_blank_cell(cells[n - 1]))
        return n; // the last cell shows
    for (; n >= 8; n -= 8) {
        uint64_t word;
        __builtin_memcpy(&word, cells + n - 8, sizeof word);
        word &= ~EIGHT_SPACES; // a blank cell is now 0x00, and no other (is_blank_cell)
        if (word != 0) {
            // The top bit of each byte that is not 0x00, then the count of
            // bytes above the highest one (the word's last cells in memory).
            uint64_t shown = (((word & LOW_SEVEN_BITS) + LOW_SEVEN_BITS) | word) & ~LOW_SEVEN_BITS;
            return n - int(unsigned(__builtin_clzll(shown)) / 8);
        }
    }
    while (n > 0 && is_blank_cell(cells[n - 1]))
        --n;
    return n;
}

// Copy n cells (16 or more) to to, sixteen at a time: the first sixteen,
// those after them while more than sixteen are left, and the last sixteen,
// which end with the line (and so overlap the ones before). Tell whether
// they are all printable ASCII, by the greatest cell less 0x20 (which
// wraps a cell below 0x20 round to the top) in each of the sixteen lanes.
bool copy_printable(const uint8_t* cells, int n, uint8_t* to)
{
    Bytes16 v, high;
    __builtin_memcpy(&v, cells + n - 16, sizeof v);
    __builtin_memcpy(to + n - 16, &v, sizeof v);
    high = v - 0x20;
    __builtin_memcpy(&v, cells, sizeof v);
    __builtin_memcpy(to, &v, sizeof v);
    v -= 0x20;
    high = v > high ? v : high;
    for (int k = 16; k + 16 < n; k += 16) {
        __builtin_memcpy(&v, cells + k, sizeof v);
        __builtin_memcpy(to + k, &v, sizeof v);
        v -= 0x20;
        high = v > high ? v : high;
    }
    Answers16 outside = high > 0x7E - 0x20;
    uint64_t halves[2];
    __builtin_memcpy(halves, &outside, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// Copy n cells (fewer than 16) to to; tell whether they are printable ASCII.
bool copy_printable_short(const uint8_t* cells, int n, uint8_t* to)
{
    bool printable = true;
    for (int k = 0; k < n; ++k) {
        to[k] = cells[k];
        printable = printable && cells[k] >= 0x20 && cells[k] <= 0x7E;
    }
    return printable;
}

} // namespace

void draw_utf8(const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    Utf8Text text(out, code_page);
    Paper paper(text);
    paper.feed(result.report, result.size);
    paper.finish();
}

void Utf8Text::line(const uint8_t* cells, int n)
{
    n = shown_length(cells, n);
    size_t used = used_; // held apart: a store to the block might be one to used_
    uint8_t* to = block_ + used;
    if (n > 0 && !(n >= 16 ? copy_printable(cells, n, to) : copy_printable_short(cells, n, to))) {
        write_glyphs(cells, n);
        return;
    }
    to[n] = LINE_FEED;
    used += size_t(n) + 1;
    used_ = used;
    if (sizeof block_ - used < LONGEST_LINE)
        end_sheet(); // so that there is always room for the next line
}

void Utf8Text::end_sheet()
{
    out_.write(block_, used_);
    used_ = 0;
}

// Put each of n cells in the block by its glyph's UTF-8, and the LF.
void Utf8Text::write_glyphs(const uint8_t* cells, int n)
{
    for (int k = 0; k < n; ++k) {
        const Utf8Glyph& utf8 = code_page_.utf8(cells[k]);
        __builtin_memcpy(block_ + used_, utf8.bytes, 3); // three at once: the line has room
        used_ += utf8.length;
    }
    block_[used_++] = LINE_FEED;
    if (sizeof block_ - used_ < LONGEST_LINE)
        end_sheet();
}

} // namespace jot
