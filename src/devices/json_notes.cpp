// The json device: the notes as one JSON text (RFC 8259), a note a line,
// so that grep and diff work on it line by line:
//
//   {"name": "NOTES.JOT", "left_out": 1, "notes": [
//     {"kind": "L", "reference": "A9", "title": "Library books", "body": "Return by the 14th."},
//     ...
//   ]}
//
// name is the report's heading; left_out, the notes the full table could
// not take, is there only when some were left out. A string escapes the
// quotation mark, the backslash and the line feed, the one control
// character a cell can be (notes_data.h).

#include "devices/notes_data.h"
#include "devices/render.h"

namespace jot {

namespace {

// Write text as a JSON string.
void put_string(ByteSink& out, const CodePage& code_page, const Text& text)
{
    out.put('"');
    put_bytes(
        out, text.bytes, text.length,
        [](auto c) { return (c >= 0x20) & (c <= 0x7E) & (c != '"') & (c != '\\'); },
        [&text, &code_page](ByteSink& to, uint8_t byte) {
            if (byte == '"' || byte == '\\') {
                to.put('\\');
                to.put(byte);
            } else if (byte == LINE_FEED && text.line_feeds) {
                to.write_text("\\n");
            } else {
                put_glyph(to, code_page, byte);
            }
        });
    out.put('"');
}

// Write a number in decimal.
void put_decimal(ByteSink& out, uint32_t number)
{
    char digits[10];
    out.write(reinterpret_cast<const uint8_t*>(digits),
              size_t(put_number(digits, number) - digits));
}

} // namespace

void draw_json(const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    const RunState& state = result.state;
    NameText name;
    take_name(state.name, name);
    out.write_text("{\"name\": ");
    put_string(out, code_page, name.text);
    if (state.table.left_out > 0) {
        out.write_text(", \"left_out\": ");
        put_decimal(out, uint32_t(state.table.left_out));
    }
    out.write_text(", \"notes\": [\n");
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        out.write_text("  {\"kind\": ");
        put_string(out, code_page, fields.kind);
        out.write_text(", \"reference\": ");
        put_string(out, code_page, fields.reference);
        out.write_text(", \"title\": ");
        put_string(out, code_page, fields.title);
        out.write_text(", \"body\": ");
        put_string(out, code_page, fields.body);
        out.write_text(i + 1 < state.table.count ? "},\n" : "}\n");
    }
    out.write_text("]}\n");
}

} // namespace jot
