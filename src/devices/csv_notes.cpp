// The csv device: the notes as comma-separated values (RFC 4180), a
// record a note after a header record, each record ended by CR LF:
//
//   kind,reference,title,body
//   L,A9,Library books,Return by the 14th.
//   L,B7,Budget for the year,"Rent, heating and the car come first; ..."
//
// A field that holds a comma, a quotation mark, a CR or a line feed is put
// in quotation marks, each of its own doubled; its text is exact, a line
// feed of the note's own included, so that it reads back as it was. The
// text starts with a byte order mark, U+FEFF: spreadsheet programs that
// see one read the file as UTF-8, where without it some take it for the
// system's legacy code page and show every letter beyond ASCII wrongly.

#include "devices/notes_data.h"

namespace jot {

namespace {

constexpr uint16_t BYTE_ORDER_MARK = 0xFEFF;

// Tell whether a field must be put in quotation marks.
bool needs_quotes(const Cells& cells)
{
    for (int k = 0; k < cells.count; ++k) {
        uint16_t cell = cells.cell[k];
        if (cell == ',' || cell == '"' || cell == '\r' || cell == LINE_FEED)
            return true;
    }
    return false;
}

// Write cells as a field.
void put_field(ByteSink& out, const Cells& cells)
{
    bool quoted = needs_quotes(cells);
    if (quoted)
        out.put('"');
    for (int k = 0; k < cells.count; ++k) {
        if (cells.cell[k] == '"')
            out.put('"');
        put_cell(out, cells.cell[k]);
    }
    if (quoted)
        out.put('"');
}

} // namespace

void write_csv(const RunState& state, ByteSink& out)
{
    put_cell(out, BYTE_ORDER_MARK);
    put_ascii(out, "kind,reference,title,body\r\n");
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        put_field(out, fields.kind);
        out.put(',');
        put_field(out, fields.reference);
        out.put(',');
        put_field(out, fields.title);
        out.put(',');
        put_field(out, fields.body);
        put_ascii(out, "\r\n");
    }
}

} // namespace jot
