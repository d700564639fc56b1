// What the printer puts on paper.
//
// The report is a byte stream for a line printer on 66-line fanfold paper,
// 10 characters and 6 lines an inch: 80 columns by 66 lines on a sheet of
// 8 by 11 inches, in the PC's character set. The paper model reads that
// stream as the printer receives it and hands each sheet, line by line, to
// a device that shows it:
//
//   - CR LF ends a line; every other byte, a lone CR or LF among them, is
//     one character cell, which a device shows by its glyph in the chosen
//     code page (code_page.h).
//   - Sheet k holds the report's lines 66(k - 1) + 1 to 66k, counted from
//     the start of the report, as on the fanfold.
//   - A line longer than 80 cells is cut at 80.
//   - A last sheet that would hold nothing but spaces is no sheet.
//
// Freestanding like the core: no heap, no library.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot {

inline constexpr int SHEET_LINES = 66;              // lines on a sheet, at 6 an inch
inline constexpr int SHEET_COLUMNS = 80;            // cells on a line, at 10 an inch
inline constexpr int SHEET_WIDTH_INCHES_X10 = 80;   // 8 inches
inline constexpr int SHEET_HEIGHT_INCHES_X10 = 110; // 11 inches

// The paper's edge that most printers cannot print, and leave blank: a
// sheet put on paper lies at least this far inside every edge.
inline constexpr int PAPER_EDGE_INCHES_X100 = 25; // a quarter inch

static_assert(SHEET_LINES * 10 == 6 * SHEET_HEIGHT_INCHES_X10, "6 lines an inch fill the sheet");
static_assert(SHEET_COLUMNS * 10 == 10 * SHEET_WIDTH_INCHES_X10, "10 cells an inch fill it");

// Tell whether a cell is blank: 0x00 or 0x20, whose glyph is a blank in
// every code page (code_page.cpp checks it), and so the bytes that are
// 0x00 once bit 0x20 is cleared.
constexpr bool is_blank_cell(uint8_t cell)
{
    return (cell & 0xDF) == 0;
}

// A device that shows sheets: it is handed each sheet's 66 lines in turn.
class SheetDevice {
  public:
    // A new sheet begins.
    virtual void begin_sheet() = 0;

    // One line of the sheet: n cells (at most 80), the report's bytes.
    virtual void line(const uint8_t* cells, int n) = 0;

    // The sheet is done: all its 66 lines were handed over.
    virtual void end_sheet() = 0;

  protected:
    ~SheetDevice() = default;
};

// The paper: the report's bytes in, sheets out to a device.
class Paper {
  public:
    explicit Paper(SheetDevice& device) : device_(device) {}

    // Take the next n bytes of the report.
    void feed(const uint8_t* bytes, size_t n);

    // The report is done: finish the last sheet, or drop it if it is blank.
    void finish();

    // The sheets handed to the device so far.
    int sheets() const { return sheets_; }

  private:
    void cell(uint8_t byte);
    void end_line(const uint8_t* cells, int n);
    void top_line(const uint8_t* cells, int n);
    void end_sheet();
    void flush_blank_lines();

    SheetDevice& device_;
    uint8_t cells_[SHEET_COLUMNS] = {};
    int length_ = 0;                // cells on the line being read
    bool after_cr_ = false;         // a CR was read, which a LF would make a line end
    int line_on_sheet_ = 0;         // lines of the sheet already ended
    int blank_lines_held_ = 0;      // blank lines of a sheet not yet begun
    bool sheet_begun_ = false;      // the sheet has been handed to the device
    bool blank_sheet_held_ = false; // a whole sheet of blank lines, not yet handed over
    int sheets_ = 0;
};

} // namespace jot
