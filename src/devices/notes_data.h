// The notes as data: what the devices that show them share (json, csv,
// markdown; each draws in a file of its own, as device.h declares).
//
// They show the notes of a run that built them for data (NotesFor::data:
// each body whole, as the note's text has it), in table order, each note
// by four fields taken from its entry:
//
//   kind       the kind letter, position 0
//   reference  for kinds other than T: the header's letters (positions 1
//              and 2) and the run of digits (0x30 to 0x3B) that follows
//              them; empty for kind T
//   title      the rest of the header, less one space where it starts
//              with one, without the spaces at its end; for kind T the
//              whole header, without the spaces at its end
//   body       positions 50 on to the body's end, less the space that
//              ends its last word
//
// Fill bytes are left out of the header, as the report leaves them out.
// Each byte is shown as the UTF-8 of its glyph in the chosen code page, as
// the utf8 device shows it, but a line feed of the header or the body, which stays
// a line feed (as the report prints it as a line break). So no control
// character but a line feed is ever written, and the devices escape only
// what their formats ask. Most bytes of most notes are printable ASCII
// that a format takes as it is: a device writes those in runs, found
// sixteen bytes at a time, and looks at the others one by one.

#pragma once

#include "paper/code_page.h"
#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

// Bytes of a note, and whether a line feed among them is one (or a byte
// like any other, shown by its glyph).
struct Text {
    const uint8_t* bytes;
    int length;
    bool line_feeds;
};

// The four fields of a note; the reference and the title lie in header.
struct NoteFields {
    Text kind;
    Text reference;
    Text title;
    Text body;
    uint8_t header[HEADER_END - 1]; // positions 1 to 47, fill bytes left out
};

// Take the fields of an entry built for data; they point into the entry
// and into fields itself, which is not to be copied.
void take_fields(const Entry& entry, NoteFields& fields);

// The note file's name as the report's heading has it (in capitals), every
// byte by its glyph.
struct NameText {
    Text text;
    uint8_t bytes[NAME_LENGTH];
};
void take_name(const char* name, NameText& name_text);

// Write a byte by its glyph, in UTF-8.
void put_glyph(ByteSink& out, const CodePage& code_page, uint8_t byte);

// The length of the run of bytes from from on, n of them at most, that
// plain takes: plain answers for sixteen bytes at once (Bytes16 to
// Answers16) and for one (uint8_t to bool) alike.
template <typename Plain> int plain_run(const uint8_t* from, int n, Plain plain)
{
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        Bytes16 v;
        __builtin_memcpy(&v, from + k, sizeof v);
        Answers16 yes = Answers16(plain(v));
        uint64_t halves[2];
        __builtin_memcpy(halves, &yes, sizeof halves);
        if ((halves[0] & halves[1]) != ~uint64_t(0))
            break;
    }
    while (k < n && plain(from[k]))
        ++k;
    return k;
}

// Write n bytes: the runs that plain takes as they are, and every other
// byte by special(out, byte).
template <typename Plain, typename Special>
void put_bytes(ByteSink& out, const uint8_t* bytes, int n, Plain plain, Special special)
{
    for (int k = 0; k < n;) {
        if (!plain(bytes[k])) { // glyphs come in runs too: no run looked for among them
            special(out, bytes[k++]);
            continue;
        }
        int run = plain_run(bytes + k, n - k, plain);
        out.write(bytes + k, size_t(run));
        k += run;
    }
}

} // namespace jot
