// The output devices on the host: the report as bytes, as text, or as PDF.

#pragma once

#include "platform/posix/command_line.h"
#include "platform/posix/host.h"

namespace jot::posix {

// Make what device shows of the report's n bytes into out; false with the
// failure set when it cannot. title names the document (the note file's
// name); paper is --paper's name, or nullptr.
bool render(Device device, const uint8_t* report, size_t n, const char* title, const char* paper,
            ByteBuffer& out, Failure& failure);

} // namespace jot::posix
