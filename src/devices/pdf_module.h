// What the host program and its PDF module, jotprint-pdf.so, agree on.
//
// The module holds everything that needs cairo, FreeType, fontconfig and libpaper,
// so that only a run that asks for -T pdf loads them. The host loads it
// with dlopen, holds what the module says it is to itself
// (module_version.h), and calls one function: jotprint_render_pdf.

#pragma once

#include <stddef.h>
#include <stdint.h>

#include "devices/module_version.h"

extern "C" {

// One report to make into a PDF.
struct JotprintPdfJob {
    const uint8_t* report; // the report's bytes, as the printer takes them
    size_t size;
    const char* title;       // the note file's name: the document's title
    const char* creator;     // "jotprint VERSION"
    unsigned code_page;      // the code page the glyphs are shown in (437, 866, ...)
    const char* paper_size;  // a paper libpaper knows, or a media name (iso_a4_210x297mm);
                             // nullptr for the print queue's, else the system's
    const char* queue_media; // the print queue's default paper, or nullptr; one that is
                             // not a paper to print on is passed over for the system's

    // Where the PDF goes: called with each part of it in turn; false to stop.
    bool (*write)(void* context, const uint8_t* bytes, size_t n);
    void* context;

    // Set by the module when it fails: what went wrong, as "what: why",
    // every name in it shown as shown_name shows it.
    char failure[1024];

    // Set by the module when it makes the PDF: the paper it is on, as a
    // self-describing media name (the name itself where it is one, else one
    // made of the paper's name and size: om_legal_215.9x355.6mm).
    char paper[128];
};

// Make the job's PDF; false with job->failure set when it cannot.
bool jotprint_render_pdf(JotprintPdfJob* job);

// The type of jotprint_render_pdf, as dlsym finds it.
using JotprintRenderPdf = bool (*)(JotprintPdfJob*);

} // extern "C"
