// The markdown device: the notes as CommonMark, a heading with the note
// file's name, then for each note a heading of its kind, reference and
// title and its body as a paragraph:
//
//   # NOTES\.JOT
//
//   ## L A9 Library books
//
//   Return by the 14th\.
//
// Nothing in a note may become markup: every ASCII punctuation character
// is escaped with a backslash (so no emphasis, link, code, HTML, entity
// or list begins), and a space at the start or end of a line or heading,
// which CommonMark would drop (or take for indentation or a hard break),
// is written as the character reference &#32;. A line feed of the body is
// a hard break, a backslash at the end of the line; those at the very end
// of the body are dropped, for a hard break cannot end a paragraph. In a
// heading, which is one line, a line feed of the title is a space. An
// empty part of the heading is left out with its space, and an empty body
// makes no paragraph.

#include "devices/notes_data.h"

namespace jot {

namespace {

// The longest heading: the kind, the reference and the title, a space between them.
constexpr int HEADING_ROOM = 1 + 1 + (HEADER_END - 1) + 1 + (HEADER_END - 1);
static_assert(HEADING_ROOM <= BODY_LIMIT, "a heading fits in cells");

// Tell whether a cell is ASCII punctuation, which CommonMark lets a backslash escape.
bool is_punctuation(uint16_t cell)
{
    return (cell >= 0x21 && cell <= 0x2F) || (cell >= 0x3A && cell <= 0x40) ||
           (cell >= 0x5B && cell <= 0x60) || (cell >= 0x7B && cell <= 0x7E);
}

// Write n cells as the text of one line, that nothing in them is markup.
void put_line(ByteSink& out, const uint16_t* cells, int n)
{
    int first = 0;
    while (first < n && cells[first] == SPACE)
        ++first;
    int last = n;
    while (last > first && cells[last - 1] == SPACE)
        --last;
    for (int k = 0; k < n; ++k) {
        uint16_t cell = cells[k];
        if (k < first || k >= last) {
            put_ascii(out, "&#32;");
            continue;
        }
        if (is_punctuation(cell))
            out.put('\\');
        put_cell(out, cell);
    }
}

// Add cells to a heading, after a space where it holds something already;
// a line feed becomes a space.
void add_to_heading(Cells& heading, const Cells& part)
{
    if (part.count == 0)
        return;
    if (heading.count > 0)
        heading.cell[heading.count++] = SPACE;
    for (int k = 0; k < part.count; ++k)
        heading.cell[heading.count++] = part.cell[k] == LINE_FEED ? SPACE : part.cell[k];
}

// Write the body as a paragraph, its line feeds as hard breaks.
void put_body(ByteSink& out, const Cells& body)
{
    int end = body.count;
    while (end > 0 && body.cell[end - 1] == LINE_FEED)
        --end;
    if (end == 0)
        return;
    out.put('\n');
    for (int from = 0;;) {
        int to = from;
        while (to < end && body.cell[to] != LINE_FEED)
            ++to;
        put_line(out, body.cell + from, to - from);
        if (to == end)
            break;
        put_ascii(out, "\\\n");
        from = to + 1;
    }
    out.put('\n');
}

} // namespace

void write_markdown(const RunState& state, ByteSink& out)
{
    Cells name;
    take_name(state.name, name);
    put_ascii(out, "# ");
    put_line(out, name.cell, name.count);
    out.put('\n');
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        Cells heading;
        heading.count = 0;
        add_to_heading(heading, fields.kind);
        add_to_heading(heading, fields.reference);
        add_to_heading(heading, fields.title);
        put_ascii(out, "\n## ");
        put_line(out, heading.cell, heading.count);
        out.put('\n');
        put_body(out, fields.body);
    }
}

} // namespace jot
