// The pdf device on the host, drawn by a module loaded only for it.

#pragma once

#include "paper/code_page.h"
#include "platform/posix/byte_buffer.h"
#include "platform/posix/failure.h"

namespace jot::posix {

// A paper as a self-describing media name (om_legal_215.9x355.6mm).
using PaperName = char[128];

// Make the PDF of the report, n bytes, into out through the module of the
// program started as program (argv[0]), its glyphs in the code page, and
// name the paper it is on in paper; false with the failure set when it
// cannot. title names the document (the note file's name); paper_size is a
// paper's name, or nullptr for the print queue's media (queue_media,
// passed over when it is no paper) or else the system's.
bool render_pdf(const char* program, const uint8_t* report, size_t n, const CodePage& code_page,
                const char* title, const char* paper_size, const char* queue_media, ByteBuffer& out,
                PaperName& paper, Failure& failure);

// Tell whether the PDF module of the program started as program loads:
// false when it is not there, and with the failure set, saying why, when it
// is there but does not load.
bool pdf_device_loads(const char* program, Failure& failure);

} // namespace jot::posix
