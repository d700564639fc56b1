// The notes as data: what the json, csv and markdown devices share.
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
// Each byte is a cell: the code point of its code page 437 glyph, as the
// utf8 device shows it, but a line feed of the header or the body, which
// stays a line feed (as the report prints it as a line break). So no
// control character but a line feed is ever a cell, and the devices
// escape only what their formats ask.

#pragma once

#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

// A text as cells.
struct Cells {
    uint16_t cell[BODY_LIMIT];
    int count;
};

// The four fields of a note.
struct NoteFields {
    Cells kind;
    Cells reference;
    Cells title;
    Cells body;
};

// Take the fields of an entry built for data.
void take_fields(const Entry& entry, NoteFields& fields);

// Take the note file's name as the report's heading has it (in capitals),
// every byte by its glyph.
void take_name(const char* name, Cells& cells);

// Write a code point in UTF-8.
void put_cell(ByteSink& out, uint16_t cell);

// Write text, which is ASCII, as it is.
void put_ascii(ByteSink& out, const char* text);

// Write the notes of a run built for data as JSON, CSV or Markdown.
void write_json(const RunState& state, ByteSink& out);
void write_csv(const RunState& state, ByteSink& out);
void write_markdown(const RunState& state, ByteSink& out);

} // namespace jot
