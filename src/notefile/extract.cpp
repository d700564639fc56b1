// Note extraction: the directory walk and the building of each note.
//
// The directory is walked in order. For every note the selection mode takes,
// the work entry is filled with the kind letter, a 47-byte header that sorts
// well and the body, the body is broken into printed lines (for the report;
// a run for data keeps it whole), and the entry is inserted into the table.
// The order does not depend on the body, so both tables sort alike.
//
// The header of a kind T note is its title. For every other kind it starts
// with the reference, one or two letters and a run of digits (0x30 to 0x3B
// count as digits), right-aligned with fill bytes so that A7 sorts before
// A12 and one-letter references before two-letter ones. The file is read on
// past 0x00 bytes, which take no place in a header, until the header is
// full: on a file of zeros that can run far past the record, up to the end.

#include "notefile/notefile.h"
#include "table/table.h"

namespace jot {

namespace {

inline constexpr int SHORT_NOTE_LINES = 5;
inline constexpr int LONG_NOTE_LINES = 10;
inline constexpr int FILL_DIGITS = 3;

static_assert(LONG_NOTE_LINES * (LINE_SIZE + 1) == BODY_LIMIT, "the longest body fills the entry");

// Where the directory keeps the record number of note i.
uint16_t slot_offset(uint16_t i, uint16_t shorts)
{
    if (i < shorts)
        return uint16_t(SHORT_SLOTS_AT + 2 * i);
    return uint16_t(LONG_SLOTS_AT - 4 * (i - shorts));
}

// Read on until n bytes that are not 0x00 are stored at to; the 0x00 bytes
// take no place, and past the end of the file every byte is 0xFF. The
// bytes between 0x00 bytes are copied as runs, and each run of 0x00 bytes
// is passed over by the stream, however long.
void read_nonzero(NoteStream& file, uint8_t* to, size_t n)
{
    while (n > 0) {
        size_t available;
        const uint8_t* from = file.buffered(available);
        if (available == 0 || *from == 0x00) {
            file.skip_zeros();
            from = file.buffered(available);
        }
        if (available == 0) { // only at the end of the file
            file.read(to, n); // 0xFF each
            return;
        }
        size_t k = available < n ? available : n;
        size_t run = size_t(find_byte(from, from + k, 0x00) - from);
        __builtin_memcpy(to, from, run);
        to += run;
        n -= run;
        file.skip(run);
    }
}

// Fill the header of a kind T note with its title; the stream is at +2.
void build_title_header(NoteStream& file, Entry& entry)
{
    read_nonzero(file, entry + 1, HEADER_END - 1);
}

// Fill the header of any other kind with its aligned reference and title.
void build_reference_header(NoteStream& file, uint16_t base, Entry& entry)
{
    uint8_t first = fold(byte_at(file, base, REFERENCE_AT));
    uint8_t second = fold(uint8_t(file.get()));

    // A second byte below 0x3C is a digit: the reference has one letter.
    uint16_t copy_from;
    int extra_fill_at;
    if (second < 0x3C) {
        entry[1] = FILL;
        entry[2] = first;
        copy_from = uint16_t(base + REFERENCE_AT + 1);
        extra_fill_at = 8;
    } else {
        entry[1] = first;
        entry[2] = second;
        copy_from = uint16_t(base + REFERENCE_AT + 2);
        extra_fill_at = 7;
    }

    // Count the digits from +5 on; after is the first byte that is not one.
    int digits = 0;
    uint8_t after;
    while (is_reference_digit(after = uint8_t(file.get())))
        if (digits < FILL_DIGITS)
            ++digits;

    // A letter after the digits, and a punctuation byte or space two places
    // after it, earns one more fill byte (as in A1:c3, which puts the 3 after
    // the c in line with longer numbers).
    bool extra_fill = false;
    if (after > 0x3C) {
        file.get();
        extra_fill = uint8_t(file.get()) < 0x2F;
    }

    int p = REFERENCE_AT;
    for (int k = digits; k < FILL_DIGITS; ++k)
        entry[p++] = FILL;

    // The copy starts at position 3 to 6, before the extra fill's place.
    file.seek(copy_from);
    if (extra_fill) {
        read_nonzero(file, entry + p, size_t(extra_fill_at - p));
        p = extra_fill_at;
        entry[p++] = FILL;
    }
    read_nonzero(file, entry + p, size_t(HEADER_END - p));
}

// Fill the body from the note's text lines, one space between words.
void build_body(NoteStream& file, uint16_t base, int lines, Entry& entry)
{
    if (byte_at(file, base, LINE_CODE_AT) == ONE_LINE)
        lines = 1;
    uint8_t block = byte_at(file, base, BLOCK_AT);
    file.seek(uint16_t(TEXT_AT + BLOCK_SIZE * block));

    // Each text line in runs: a run of bytes that are not spaces is copied
    // whole, and a run of spaces gives one space when it follows a word.
    uint8_t text[LONG_NOTE_LINES * LINE_SIZE];
    file.read(text, size_t(lines) * LINE_SIZE);
    int p = BODY_START;
    for (int line = 0; line < lines; ++line) {
        const uint8_t* from = text + line * LINE_SIZE;
        const uint8_t* line_end = from + LINE_SIZE;
        while (from < line_end) {
            while (from < line_end && *from == SPACE)
                ++from;
            if (from == line_end)
                break;
            const uint8_t* word_end = find_byte(from, line_end, SPACE);
            __builtin_memcpy(entry + p, from, size_t(word_end - from));
            p += int(word_end - from);
            entry[p++] = SPACE; // after a word: the space that ends it, or the line's
            from = word_end;
        }
    }
    if (p < ENTRY_SIZE)
        entry[p] = 0x00;
}

// Build the note whose record starts at base in the work entry.
void build_note(NoteStream& file, uint16_t base, uint8_t kind, int lines, Entry& entry)
{
    entry[0] = kind;
    if (kind == 'T')
        build_title_header(file, entry);
    else
        build_reference_header(file, base, entry);
    entry[HEADER_END] = LINE_FEED;
    build_body(file, base, lines, entry);
}

} // namespace

void read_notes(NoteStream& file, uint8_t mode, NoteTable& table, NotesFor notes_for)
{
    uint16_t notes = byte_at(file, 0, NOTE_COUNT_AT);
    uint16_t shorts = byte_at(file, 0, SHORT_COUNT_AT);

    for (uint16_t i = 0; i < notes; ++i) {
        uint8_t record = byte_at(file, 0, slot_offset(i, shorts));
        uint16_t base = uint16_t(RECORDS_AT + RECORD_SIZE * record);
        uint8_t kind = byte_at(file, base, KIND_AT);
        if (kind != mode && mode != ALL_KINDS)
            continue;
        if (table.count >= MAX_NOTES) {
            ++table.left_out;
            continue;
        }
        int lines = i < shorts ? SHORT_NOTE_LINES : LONG_NOTE_LINES;
        __builtin_memset(table.work(), 0, ENTRY_SIZE); // a note is built over zeros
        build_note(file, base, kind, lines, table.work());
        if (notes_for == NotesFor::report)
            break_body_lines(table.work());
        insert_entry(table);
    }
}

} // namespace jot
