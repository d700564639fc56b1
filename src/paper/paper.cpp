// The code page 437 glyphs, and the paper read from the report's bytes.
//
// 0x80 to 0xFF are Unicode's published mapping of code page 437 (a test
// checks them against the C library's iconv); 0x01 to 0x1F and 0x7F are
// the glyphs the PC shows for those bytes on its screen. A line is held
// until it ends; blank lines at the top of a sheet are only counted, so
// that a last sheet of blank lines is never begun. The cells between line
// ends are found with memchr and copied as runs, or handed over where
// they are, and an empty line is seen without a search; the lines inside
// a sheet go to the device from a loop of their own, which counts them.

#include "paper/paper.h"

#include "run/jotprint.h"

namespace jot {

namespace {

constexpr uint16_t GLYPHS[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,

};

// The UTF-8 form of a code point below 0x10000.
constexpr Utf8Glyph utf8_of(uint16_t code_point)
{
    if (code_point < 0x80)
        return {{uint8_t(code_point), 0, 0}, 1};
    if (code_point < 0x800)
        return {{uint8_t(0xC0 | code_point >> 6), uint8_t(0x80 | (code_point & 0x3F)), 0}, 2};
    return {{uint8_t(0xE0 | code_point >> 12), uint8_t(0x80 | (code_point >> 6 & 0x3F)),
             uint8_t(0x80 | (code_point & 0x3F))},
            3};
}

// Every byte's glyph in UTF-8.
constexpr struct Utf8Glyphs {
    Utf8Glyph of[256];
    constexpr Utf8Glyphs() : of{}
    {
        for (int byte = 0; byte < 256; ++byte)
            of[byte] = utf8_of(GLYPHS[byte]);
    }
} UTF8_GLYPHS;

} // namespace

uint16_t glyph(uint8_t byte)
{
    return GLYPHS[byte];
}

const Utf8Glyph& utf8_glyph(uint8_t byte)
{
    return UTF8_GLYPHS.of[byte];
}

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

// Tell whether the bytes whose glyph is a blank are 0x00 and 0x20 alone,
// which are the bytes that are 0x00 once bit 0x20 is cleared.
constexpr bool blanks_are_space_and_zero()
{
    for (int b = 0; b < 256; ++b)
        if ((GLYPHS[b] == 0x20) != ((b & 0xDF) == 0))
            return false;
    return true;
}
static_assert(blanks_are_space_and_zero(), "a cell is blank when it is 0x00 or 0x20");

// Tell whether n cells hold nothing but blanks.
static bool blank(const uint8_t* cells, int n)
{
    for (int k = 0; k < n; ++k)
        if ((cells[k] & 0xDF) != 0)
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
