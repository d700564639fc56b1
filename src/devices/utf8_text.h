// The utf8 device: the paper's lines as UTF-8 text, for screens and files.

#pragma once

#include "paper/paper.h"
#include "platform/platform.h"

namespace jot {

// Each line of each sheet in UTF-8, followed by LF (no CR), its spaces at
// the end dropped; the blank lines that fill a sheet are kept, so that a
// pager shows the sheets as printed. No byte below 0x20 but LF is written.
class Utf8Text final : public SheetDevice {
  public:
    explicit Utf8Text(ByteSink& out) : out_(out) {}

    void begin_sheet() override {}
    void line(const uint8_t* cells, int n) override;
    void end_sheet() override {}

  private:
    ByteSink& out_;
};

} // namespace jot
