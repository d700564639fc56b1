// The paper read from the report's bytes.
//
// A line is held until it ends; blank lines at the top of a sheet are only
// counted, so that a last sheet of blank lines is never begun. The cells
// between line ends are found with memchr and copied as runs, or handed
// over where they are, and an empty line is seen without a search; the
// lines inside a sheet go to the device from a loop of their own, which
// counts them.

#include "paper/paper.h"

#include "run/jotprint.h"

namespace jot {

// A line of n cells is read: hand it to the sheet, and end the sheet after
// line 66.
inline __attribute__((always_inline)) void Paper::end_line(const uint8_t* cells, int n)
{
    if (sheet_begun_)
        device_.line(cells, n);
    else
        top_line(cells, n);
    length_ = 0;
    if (++line_on_sheet_ == SHEET_LINES)
        end_sheet();
}

void Paper::feed(const uint8_t* bytes, size_t n)
{
    const uint8_t* end = bytes + n;
    while (bytes < end) {
        if (after_cr_) {
            after_cr_ = false;
            if (*bytes == LINE_FEED) {
                end_line(cells_, length_);
                ++bytes;
                continue;
            }
            cell(CARRIAGE_RETURN); // a CR that ends no line is a cell of its own
        }
        // Whole lines in the bytes fed (as most are), each handed to the
        // device where it is; an empty one needs no search.
        const uint8_t* cr = find_byte(bytes, end, CARRIAGE_RETURN);
        if (length_ == 0) {
            // The lines before the last of a sheet begun go straight to the
            // device, counted here; the others are ended as any line is.
            const uint8_t* last = end - 1; // the last place a CR can have its LF after it
            int inside = sheet_begun_ ? SHEET_LINES - 1 - line_on_sheet_ : 0;
            int handed = 0;
            while (cr < last && cr[1] == LINE_FEED) {
                int cells = cr - bytes < SHEET_COLUMNS ? int(cr - bytes) : SHEET_COLUMNS;
                if (handed < inside) {
                    device_.line(bytes, cells);
                    ++handed;
                } else {
                    line_on_sheet_ += handed;
                    handed = 0;
                    end_line(bytes, cells);
                    inside = sheet_begun_ ? SHEET_LINES - 1 - line_on_sheet_ : 0;
                }
                bytes = cr + 2;
                cr = bytes < end && *bytes == CARRIAGE_RETURN
                         ? bytes
                         : find_byte(bytes, end, CARRIAGE_RETURN);
            }
            line_on_sheet_ += handed;
        }
        // The cells up to the next CR, copied as a run.
        size_t run = size_t(cr - bytes);
        size_t room = size_t(SHEET_COLUMNS - length_);
        size_t kept = run < room ? run : room;
        if (kept > 0)
            __builtin_memcpy(cells_ + length_, bytes, kept);
        length_ += int(kept);
        bytes = cr;
        if (bytes < end) {
            after_cr_ = true;
            ++bytes;
        }
    }
}

void Paper::finish()
{
    if (after_cr_) {
        after_cr_ = false;
        cell(CARRIAGE_RETURN);
    }
    if (length_ > 0)
        end_line(cells_, length_); // the report's last line, which no line end follows
    if (sheet_begun_) {
        for (; line_on_sheet_ < SHEET_LINES; ++line_on_sheet_)
            device_.line(cells_, 0);
        device_.end_sheet();
        sheet_begun_ = false;
    }
    line_on_sheet_ = 0;
    blank_lines_held_ = 0; // a last sheet of blank lines is no sheet
    blank_sheet_held_ = false;
}

// Put one byte on the line, past column 80 to be cut off.
void Paper::cell(uint8_t byte)
{
    if (length_ < SHEET_COLUMNS)
        cells_[length_++] = byte;
}

// Tell whether n cells hold nothing but blanks.
static bool blank(const uint8_t* cells, int n)
{
    for (int k = 0; k < n; ++k)
        if (!is_blank_cell(cells[k]))
            return false;
    return true;
}

// A line at the top of a sheet not yet begun: hold it if it is blank, else
// begin the sheet with it. A sheet of blank lines held before it is not
// the last, so it is handed over first.
void Paper::top_line(const uint8_t* cells, int n)
{
    if (blank_sheet_held_) {
        blank_sheet_held_ = false;
        device_.begin_sheet();
        ++sheets_;
        for (int k = 0; k < SHEET_LINES; ++k)
            device_.line(cells_, 0);
        device_.end_sheet();
    }
    if (blank(cells, n)) {
        ++blank_lines_held_;
    } else {
        flush_blank_lines();
        device_.line(cells, n);
    }
}

// Line 66 is read: end the sheet, or hold it if it is all blank lines (the
// last sheet, unless more follow).
void Paper::end_sheet()
{
    if (sheet_begun_)
        device_.end_sheet();
    else
        blank_sheet_held_ = true;
    sheet_begun_ = false;
    line_on_sheet_ = 0;
    blank_lines_held_ = 0;
}

// Begin the sheet, if it is not yet, and hand over the blank lines held.
void Paper::flush_blank_lines()
{
    if (!sheet_begun_) {
        device_.begin_sheet();
        sheet_begun_ = true;
        ++sheets_;
    }
    for (; blank_lines_held_ > 0; --blank_lines_held_)
        device_.line(cells_, 0);
}

} // namespace jot
