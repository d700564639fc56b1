// The output devices on the host: the report as bytes, as text, or as PDF.

#pragma once

#include "platform/posix/command_line.h"
#include "platform/posix/host.h"

namespace jot::posix {

// What device shows of the report: the report itself for raw, or what the
// device makes of it, in out; nullptr with the failure set when it cannot.
// title names the document (the note file's name); paper is --paper's
// name, or nullptr.
const ByteBuffer* shown_by(Device device, const ByteBuffer& report, const char* title,
                           const char* paper, ByteBuffer& out, Failure& failure);

// Tell whether the PDF module is there to be loaded.
bool pdf_device_installed();

} // namespace jot::posix
