// The printed report.

#pragma once

#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

// Write the heading with name in capitals and every note of the table to
// the printer, counting the lines of each page as it goes.
void print_report(const NoteTable& table, const char* name, ByteSink& printer);

} // namespace jot
