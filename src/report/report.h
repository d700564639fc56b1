// The printed report and its page geometry.

#pragma once

#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

inline constexpr int PAGE_LENGTH = 66; // lines on a page
inline constexpr int PAGE_FULL = 52;   // a page is finished after a note above this
inline constexpr int MARGIN = 10;      // spaces at the start of a printed line

// The first page counts four lines that were never written.
inline constexpr int16_t FIRST_PAGE_LINES = 4;

inline constexpr uint8_t CARRIAGE_RETURN = 0x0D;

// Write the heading with name in capitals and every note of the table to
// the printer, counting the lines of each page as it goes.
void print_report(const NoteTable& table, const char* name, Printer& printer);

} // namespace jot
