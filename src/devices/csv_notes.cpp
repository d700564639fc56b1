// The csv device: the notes as comma-separated values (RFC 4180), a
// record a note after a header record, each record ended by CR LF:
//
//   kind,reference,title,body
//   L,A9,Library books,Return by the 14th.
//   L,B7,Budget for the year,"Rent, heating and the car come first; ..."
//
// A field that holds a comma, a quotation mark or a line feed is put in
// quotation marks, each of its own doubled (a CR byte is shown by its
// glyph, and so is never one); its text is exact, a line feed of the
// note's own included, so that it reads back as it was. The
// text starts with a byte order mark, U+FEFF: spreadsheet programs that
// see one read the file as UTF-8, where without it some take it for the
// system's legacy code page and show every letter beyond ASCII wrongly.

#include "devices/notes_data.h"
#include "devices/render.h"

namespace jot {

namespace {

// The byte order mark, U+FEFF, in UTF-8.
constexpr const char* BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Tell whether a byte is printable ASCII that a field takes as it is,
// unquoted: neither a comma nor a quotation mark.
constexpr auto PLAIN = [](auto c) { return (c >= 0x20) & (c <= 0x7E) & (c != ',') & (c != '"'); };

// Tell whether a field must be put in quotation marks: it holds a comma,
// a quotation mark or a line feed (a CR byte is shown by its glyph, and
// so is never one).
bool needs_quotes(const Text& text)
{
    for (int k = 0; k < text.length; ++k) {
        uint8_t byte = text.bytes[k];
        if (byte == ',' || byte == '"' || (byte == LINE_FEED && text.line_feeds))
            return true;
    }
    return false;
}

// Write text as a field.
void put_field(ByteSink& out, const CodePage& code_page, const Text& text)
{
    int plain = plain_run(text.bytes, text.length, PLAIN);
    if (plain == text.length) {
        out.write(text.bytes, size_t(plain));
        return;
    }
    bool quoted = needs_quotes(text);
    if (quoted)
        out.put('"');
    put_bytes(out, text.bytes, text.length, PLAIN, [&text, &code_page](ByteSink& to, uint8_t byte) {
        if (byte == '"')
            to.write_text("\"\"");
        else if (byte == ',' || (byte == LINE_FEED && text.line_feeds))
            to.put(byte);
        else
            put_glyph(to, code_page, byte);
    });
    if (quoted)
        out.put('"');
}

} // namespace

void draw_csv(const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    const RunState& state = result.state;
    out.write(reinterpret_cast<const uint8_t*>(BYTE_ORDER_MARK), 3);
    out.write_text("kind,reference,title,body\r\n");
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        put_field(out, code_page, fields.kind);
        out.put(',');
        put_field(out, code_page, fields.reference);
        out.put(',');
        put_field(out, code_page, fields.title);
        out.put(',');
        put_field(out, code_page, fields.body);
        out.write_text("\r\n");
    }
}

} // namespace jot
