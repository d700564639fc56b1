// What the host program and its PDF module, jotprint-pdf.so, agree on.
//
// The module holds everything that needs cairo, fontconfig and libpaper,
// so that only a run that asks for -T pdf loads them. The host loads it
// with dlopen and calls one function: jotprint_render_pdf. Both show names
// in their messages, and the module hands cairo text, through the UTF-8
// reading below.

#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// One report to make into a PDF.
struct JotprintPdfJob {
    const uint8_t* report; // the report's bytes, as the printer takes them
    size_t size;
    const char* title;   // the note file's name: the document's title
    const char* creator; // "jotprint VERSION"
    const char* paper;   // a paper name libpaper knows; nullptr for the system's own

    // Where the PDF goes: called with each part of it in turn; false to stop.
    bool (*write)(void* context, const uint8_t* bytes, size_t n);
    void* context;

    // Set by the module when it fails: what went wrong, as "what: why",
    // every name in it shown as shown_name shows it.
    char failure[1024];
};

// Make the job's PDF; false with job->failure set when it cannot.
bool jotprint_render_pdf(JotprintPdfJob* job);

// The type of jotprint_render_pdf, as dlsym finds it.
using JotprintRenderPdf = bool (*)(JotprintPdfJob*);

} // extern "C"

namespace jot::posix {

// The length of the UTF-8 sequence that starts at text, n > 0 bytes on:
// with valid true, that of the whole character that starts there (never an
// overlong form, a surrogate or past U+10FFFF); with valid false, that of
// the longest start of one (at least a byte), which stands for one bad
// character.
inline int utf8_sequence(const uint8_t* text, size_t n, bool& valid)
{
    uint8_t lead = text[0];
    int length = lead < 0x80   ? 1
                 : lead < 0xC2 ? 0
                 : lead < 0xE0 ? 2
                 : lead < 0xF0 ? 3
                 : lead < 0xF5 ? 4
                               : 0;
    uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80; // the second byte's range
    uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    int k = 1;
    for (; k < length && size_t(k) < n; ++k) {
        uint8_t byte = text[k];
        if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF)
            break;
    }
    valid = length > 0 && k == length;
    return length > 0 ? k : 1;
}

// Write text into out (room > 0 bytes, ended by a zero) as ls -b shows a
// name, so that nothing in it can act on a terminal: C0 and C1 controls,
// DEL and bytes that are not UTF-8 as \ooo, a backslash as \\, the rest as
// it is; cut short, at a whole character, where out is full.
inline void shown_name(const char* text, char* out, size_t room)
{
    auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t left = 0;
    while (p[left] != 0)
        ++left;
    size_t used = 0;
    while (left > 0) {
        bool valid = false;
        size_t n = size_t(utf8_sequence(p, left, valid));
        bool control = p[0] < 0x20 || p[0] == 0x7F || (p[0] == 0xC2 && n == 2 && p[1] < 0xA0);
        size_t needs = !valid || control ? 4 * n : p[0] == '\\' ? 2 : n;
        if (used + needs >= room)
            break;
        for (size_t k = 0; k < n; ++k) {
            if (!valid || control) {
                out[used++] = '\\';
                out[used++] = char('0' + (p[k] >> 6));
                out[used++] = char('0' + ((p[k] >> 3) & 7));
                out[used++] = char('0' + (p[k] & 7));
            } else {
                if (p[k] == '\\')
                    out[used++] = '\\';
                out[used++] = char(p[k]);
            }
        }
        p += n;
        left -= n;
    }
    out[used] = '\0';
}

} // namespace jot::posix
