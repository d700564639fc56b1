// The utf8 device: the paper's lines as UTF-8 text, for screens and files.

#pragma once

#include "paper/code_page.h"
#include "paper/paper.h"
#include "platform/platform.h"

namespace jot {

// Each line of each sheet in UTF-8, each cell by its glyph in a code
// page, followed by LF (no CR), its spaces at the end dropped; the blank lines that fill a sheet
// are kept, so that a pager shows the sheets as printed. No byte below 0x20 but LF is written. The
// text is gathered in a block of its own and handed to the printer when the block fills and when
// each sheet ends.
class Utf8Text final : public SheetDevice {
  public:
    Utf8Text(ByteSink& out, const CodePage& code_page) : out_(out), code_page_(code_page) {}

    void begin_sheet() override {}
    void line(const uint8_t* cells, int n) override;
    __attribute__((noinline)) void end_sheet() override;

  private:
    // The longest text of a line: 80 cells of three bytes, and the LF.
    static constexpr size_t LONGEST_LINE = 3 * SHEET_COLUMNS + 1;

    __attribute__((noinline)) void write_glyphs(const uint8_t* cells, int n);

    ByteSink& out_;
    const CodePage& code_page_;
    uint8_t block_[4096];
    size_t used_ = 0;
};

} // namespace jot
