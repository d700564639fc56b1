// The fields of a note, and its cells.

#include "devices/notes_data.h"

#include "paper/paper.h"

namespace jot {

namespace {

// Tell whether a byte counts as a digit of a reference, as extraction counts them.
bool is_reference_digit(uint8_t byte)
{
    return byte >= 0x30 && byte <= 0x3B;
}

// Set cells to bytes, each by its glyph, but a line feed, which stays one.
void take_cells(const uint8_t* bytes, int n, Cells& cells)
{
    cells.count = n;
    for (int k = 0; k < n; ++k)
        cells.cell[k] = bytes[k] == LINE_FEED ? LINE_FEED : glyph(bytes[k]);
}

// The length of bytes, n of them, without the spaces at their end.
int without_end_spaces(const uint8_t* bytes, int n)
{
    while (n > 0 && bytes[n - 1] == SPACE)
        --n;
    return n;
}

} // namespace

void take_fields(const Entry& entry, NoteFields& fields)
{
    fields.kind.count = 1;
    fields.kind.cell[0] = glyph(entry[0]);

    // The header without its fill bytes, and how many of its letters are left.
    uint8_t header[HEADER_END - 1];
    int n = 0;
    int letters = 0;
    for (int p = 1; p < HEADER_END; ++p) {
        if (entry[p] == FILL)
            continue;
        header[n++] = entry[p];
        if (p <= 2)
            ++letters;
    }

    int title_at = 0;
    if (entry[0] != 'T') {
        title_at = letters;
        while (title_at < n && is_reference_digit(header[title_at]))
            ++title_at;
    }
    take_cells(header, title_at, fields.reference);
    int title_length = without_end_spaces(header + title_at, n - title_at);
    if (entry[0] != 'T' && title_length > 0 && header[title_at] == SPACE) {
        ++title_at;
        --title_length;
    }
    take_cells(header + title_at, title_length, fields.title);

    int end = body_end(entry);
    if (end > BODY_START && entry[end - 1] == SPACE)
        --end;
    take_cells(entry + BODY_START, end - BODY_START, fields.body);
}

void take_name(const char* name, Cells& cells)
{
    int n = 0;
    for (; name[n] != '\0' && n < NAME_LENGTH; ++n) {
        uint8_t byte = uint8_t(name[n]);
        cells.cell[n] = glyph(byte >= 'a' && byte <= 'z' ? uint8_t(byte - 0x20) : byte);
    }
    cells.count = n;
}

void put_cell(ByteSink& out, uint16_t cell)
{
    if (cell < 0x80) {
        out.put(uint8_t(cell));
        return;
    }
    uint8_t bytes[3];
    out.write(bytes, size_t(put_utf8(cell, bytes)));
}

void put_ascii(ByteSink& out, const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    out.write(reinterpret_cast<const uint8_t*>(text), n);
}

} // namespace jot
