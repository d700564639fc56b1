// The fields of a note, and its glyphs.

#include "devices/notes_data.h"

namespace jot {

void take_fields(const Entry& entry, NoteFields& fields)
{
    fields.kind = Text{entry, 1, false};

    // The header without its fill bytes, in runs between them, and how
    // many of its letters are left.
    int n = 0;
    int letters = (entry[1] != FILL ? 1 : 0) + (entry[2] != FILL ? 1 : 0);
    const uint8_t* header_end = entry + HEADER_END;
    for (const uint8_t* p = entry + 1; p < header_end;) {
        const uint8_t* fill = find_byte(p, header_end, FILL);
        __builtin_memcpy(fields.header + n, p, size_t(fill - p));
        n += int(fill - p);
        p = fill + 1;
    }

    int title_at = 0;
    if (entry[0] != 'T') {
        title_at = letters;
        while (title_at < n && is_reference_digit(fields.header[title_at]))
            ++title_at;
    }
    fields.reference = Text{fields.header, title_at, true};
    while (n > title_at && fields.header[n - 1] == SPACE)
        --n;
    if (entry[0] != 'T' && n > title_at && fields.header[title_at] == SPACE)
        ++title_at;
    fields.title = Text{fields.header + title_at, n - title_at, true};

    int end = body_end(entry);
    if (end > BODY_START && entry[end - 1] == SPACE)
        --end;
    fields.body = Text{entry + BODY_START, end - BODY_START, true};
}

void take_name(const char* name, NameText& name_text)
{
    int n = 0;
    for (; name[n] != '\0' && n < NAME_LENGTH; ++n)
        name_text.bytes[n] = upper(uint8_t(name[n]));
    name_text.text = Text{name_text.bytes, n, false};
}

void put_glyph(ByteSink& out, const CodePage& code_page, uint8_t byte)
{
    const Utf8Glyph& utf8 = code_page.utf8(byte);
    for (int k = 0; k < utf8.length; ++k) // a byte at a time: cheaper than a call to copy three
        out.put(utf8.bytes[k]);
}

} // namespace jot
