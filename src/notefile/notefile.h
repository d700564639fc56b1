// The note file, as jotprint reads it.
//
// The file is read one byte at a time at absolute offsets; every field is a
// single unsigned byte and all offset arithmetic is unsigned 16-bit.
//
//   0                 note count N
//   6                 short-note count S: notes 0 to S-1 are short
//   10 + 2*i          record number of short note i (2-byte slots, upward)
//   206 - 4*(i - S)   record number of long note i (4-byte slots, downward)
//   213 + 70*r        note record r:
//                       +1   kind letter (L, M, S, T, V, Y)
//                       +2   title start for kind T
//                       +3   reference letters, digits, then title text
//                       +59  line-count code: 2 means one text line
//                       +65  text block number b
//   3712 + 115*b      text block b: text lines of 23 bytes each; a short
//                     note has 5 lines, a long note 10 (blocks b and b+1)
//
// A read past the end of the file gives 0xFF, which is then used as data.

#pragma once

#include "platform/platform.h"
#include "run/jotprint.h"

namespace jot {

inline constexpr uint16_t NOTE_COUNT_AT = 0;
inline constexpr uint16_t SHORT_COUNT_AT = 6;
inline constexpr uint16_t SHORT_SLOTS_AT = 10;
inline constexpr uint16_t LONG_SLOTS_AT = 206;
inline constexpr uint16_t RECORDS_AT = 213;
inline constexpr uint16_t RECORD_SIZE = 70;
inline constexpr uint16_t TEXT_AT = 0x0E80;
inline constexpr uint16_t BLOCK_SIZE = 115;
inline constexpr uint16_t LINE_SIZE = 23;

// Offsets inside a note record.
inline constexpr uint16_t KIND_AT = 1;
inline constexpr uint16_t TITLE_AT = 2;
inline constexpr uint16_t REFERENCE_AT = 3;
inline constexpr uint16_t LINE_CODE_AT = 59;
inline constexpr uint16_t BLOCK_AT = 65;

// The line-count code of a note that has a single text line.
inline constexpr uint8_t ONE_LINE = 2;

static_assert(TEXT_AT == 3712, "text area starts at 0x0E80");
static_assert(RECORDS_AT + 49 * RECORD_SIZE + 69 == TEXT_AT, "record 49 ends in text block 0");

// Read the byte at base + offset (0xFF at the end of the file).
inline uint8_t byte_at(NoteStream& file, uint16_t base, uint16_t offset)
{
    file.seek(uint16_t(base + offset));
    return uint8_t(file.get());
}

// Tell whether the file is a note file, by the kind letter of record 0.
bool is_note_file(NoteStream& file);

// Build every note the mode selects into the table, in directory order;
// for the report each body is broken into printed lines, for data not.
void read_notes(NoteStream& file, uint8_t mode, NoteTable& table, NotesFor notes_for);

// Turn spaces of the work entry's body into line feeds, 64 columns a line.
void break_body_lines(Entry& entry);

} // namespace jot
