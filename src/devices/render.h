// The render step: a run's result shown by a device.

#pragma once

#include "devices/device.h"
#include "paper/code_page.h"
#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

// What a printed run leaves for the devices: the report's bytes and the
// state it was made from (the table, the note file's name); a run for
// data leaves no report.
struct RunResult {
    const uint8_t* report;
    size_t size;
    const RunState& state;
};

// Show the result by device on out, each byte by its glyph in the code
// page, as the device's row draws it; false, with nothing written, for a
// device drawn elsewhere (raw, which the caller delivers as it is, and
// pdf, drawn by the PDF module, which the platform loads). The devices
// that show data read the state's table, which must have been built for
// data, and need no report.
bool render(Device device, const CodePage& code_page, const RunResult& result, ByteSink& out);

} // namespace jot
