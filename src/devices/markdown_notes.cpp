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
#include "devices/render.h"

namespace jot {

namespace {

// The longest heading: the kind, the reference and the title, a space between them.
constexpr int HEADING_ROOM = 1 + 1 + (HEADER_END - 1) + 1 + (HEADER_END - 1);

// Tell whether a byte is ASCII punctuation, which CommonMark lets a backslash escape.
constexpr bool is_punctuation(uint8_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Tell whether a byte is one a line takes as it is: a letter, a digit or a space.
constexpr auto PLAIN = [](auto c) {
    return ((c >= '0') & (c <= '9')) | ((c >= 'A') & (c <= 'Z')) | ((c >= 'a') & (c <= 'z')) |
           (c == ' ');
};

// Write a byte of a line that is not plain: punctuation escaped, the rest by its glyph.
void put_special(ByteSink& out, const CodePage& code_page, uint8_t byte)
{
    if (is_punctuation(byte)) {
        out.put('\\');
        out.put(byte);
    } else {
        put_glyph(out, code_page, byte);
    }
}

// Write n spaces as character references, which no line loses.
void put_kept_spaces(ByteSink& out, int n)
{
    for (int k = 0; k < n; ++k)
        out.write_text("&#32;");
}

// Write n bytes as the text of one line, that nothing in them is markup.
void put_line(ByteSink& out, const CodePage& code_page, const uint8_t* bytes, int n)
{
    int first = 0;
    while (first < n && bytes[first] == SPACE)
        ++first;
    int last = n;
    while (last > first && bytes[last - 1] == SPACE)
        --last;
    put_kept_spaces(out, first);
    put_bytes(out, bytes + first, last - first, PLAIN,
              [&code_page](ByteSink& to, uint8_t byte) { put_special(to, code_page, byte); });
    put_kept_spaces(out, n - last);
}

// A heading: its parts, a space between them.
struct Heading {
    uint8_t bytes[HEADING_ROOM];
    int count;
};

// Add a part to a heading, after a space where it holds something already;
// a line feed, which a heading cannot hold, becomes a space, and so does
// 0x00, whose glyph is a blank, so that the ends of a heading keep it.
void add_to_heading(Heading& heading, const Text& part)
{
    if (part.length == 0)
        return;
    if (heading.count > 0)
        heading.bytes[heading.count++] = SPACE;
    for (int k = 0; k < part.length; ++k) {
        uint8_t byte = part.bytes[k];
        bool blank = (byte == LINE_FEED && part.line_feeds) || byte == 0x00;
        heading.bytes[heading.count++] = blank ? SPACE : byte;
    }
}

// Write a heading's text as one line, and its line end.
void put_heading(ByteSink& out, const CodePage& code_page, const Heading& heading)
{
    put_line(out, code_page, heading.bytes, heading.count);
    out.put('\n');
}

// Write the body as a paragraph, its line feeds as hard breaks.
void put_body(ByteSink& out, const CodePage& code_page, const Text& body)
{
    const uint8_t* end = body.bytes + body.length;
    while (end > body.bytes && end[-1] == LINE_FEED)
        --end;
    if (end == body.bytes)
        return;
    out.put('\n');
    for (const uint8_t* from = body.bytes;;) {
        const uint8_t* to = find_byte(from, end, LINE_FEED);
        put_line(out, code_page, from, int(to - from));
        if (to == end)
            break;
        out.write_text("\\\n");
        from = to + 1;
    }
    out.put('\n');
}

} // namespace

void draw_markdown(const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    const RunState& state = result.state;
    NameText name;
    take_name(state.name, name);
    Heading heading{{}, 0};
    add_to_heading(heading, name.text);
    out.write_text("# ");
    put_heading(out, code_page, heading);
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        heading.count = 0;
        add_to_heading(heading, fields.kind);
        add_to_heading(heading, fields.reference);
        add_to_heading(heading, fields.title);
        out.write_text("\n## ");
        put_heading(out, code_page, heading);
        put_body(out, code_page, fields.body);
    }
}

} // namespace jot
