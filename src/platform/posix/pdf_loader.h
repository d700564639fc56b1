// The pdf device on the host, drawn by a module loaded only for it.

#pragma once

#include "platform/posix/byte_buffer.h"
#include "platform/posix/failure.h"

namespace jot::posix {

// Make the PDF of the report, n bytes, into out through the module; false
// with the failure set when it cannot. title names the document (the note
// file's name); paper_size is a paper's name, or nullptr for the system's.
bool render_pdf(const uint8_t* report, size_t n, const char* title, const char* paper_size,
                ByteBuffer& out, Failure& failure);

// Tell whether the PDF module is there to be loaded.
bool pdf_device_installed();

} // namespace jot::posix
