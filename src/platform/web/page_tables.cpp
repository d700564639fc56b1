// Writes what the browser version's page is made with, from the C++ it
// runs, so that the page holds no copy of its own:
//
//   page_tables glyphs       every glyph of every code page, in UTF-8: the
//                            characters the page's font is cut down to
//   page_tables code-pages   the code pages, a line each: the number, a
//                            tab, the name (the page's Code page menu)
//   page_tables messages     the run's messages, a line each by number: the
//                            number, a tab, its key (whose meaning the page
//                            tells), a tab, its words
//   page_tables kinds        the kind letters, on one line (the Show menu)
//   page_tables sheet        the sheet as the paper has it, as CSS custom
//                            properties: its columns and lines, its width
//                            and height and the paper's blank edge in inches
//   page_tables saves        the devices the page saves, a line each in the
//                            devices' order: the name, what it shows
//                            (report, sheets or data), the file's ending,
//                            its media type and the button's words, a tab
//                            between them

#include "devices/device.h"
#include "paper/code_page.h"
#include "paper/paper.h"
#include "run/jotprint.h"

#include <cstdio>
#include <cstring>

namespace {

// The key of a message, as the page knows its meaning; every message has one.
const char* key_of(jot::Message message)
{
    switch (message) {
    case jot::Message::none:
        return "none";
    case jot::Message::no_file_name:
        return "no_file_name";
    case jot::Message::cannot_open:
        return "cannot_open";
    case jot::Message::not_a_note_file:
        return "not_a_note_file";
    case jot::Message::no_note_taken:
        return "no_note_taken";
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* what = argc == 2 ? argv[1] : "";
    if (std::strcmp(what, "glyphs") == 0) {
        for (const jot::CodePage& page : jot::code_pages())
            for (int byte = 0; byte < 256; ++byte) {
                const jot::Utf8Glyph& utf8 = page.utf8(uint8_t(byte));
                std::fwrite(utf8.bytes, 1, utf8.length, stdout);
            }
    } else if (std::strcmp(what, "code-pages") == 0) {
        for (const jot::CodePage& page : jot::code_pages())
            std::printf("%u\t%s\n", unsigned(page.number), page.name);
    } else if (std::strcmp(what, "messages") == 0) {
        for (int k = 0;; ++k) {
            const char* key = key_of(jot::Message(k));
            if (key == nullptr)
                break;
            std::printf("%d\t%s\t%s\n", k, key, jot::message_text(jot::Message(k)));
        }
    } else if (std::strcmp(what, "kinds") == 0) {
        std::printf("%s\n", jot::KINDS);
    } else if (std::strcmp(what, "sheet") == 0) {
        std::printf("--sheet-columns: %d; --sheet-lines: %d; --sheet-width: %g; "
                    "--sheet-height: %g; --paper-edge: %g;\n",
                    jot::SHEET_COLUMNS, jot::SHEET_LINES, jot::SHEET_WIDTH_INCHES_X10 / 10.0,
                    jot::SHEET_HEIGHT_INCHES_X10 / 10.0, jot::PAPER_EDGE_INCHES_X100 / 100.0);
    } else if (std::strcmp(what, "saves") == 0) {
        for (const jot::DeviceRow& row : jot::DEVICES)
            if (*row.save != '\0')
                std::printf("%s\t%s\t%s\t%s\t%s\n", row.name,
                            row.shows == jot::Shows::report   ? "report"
                            : row.shows == jot::Shows::sheets ? "sheets"
                                                              : "data",
                            row.ending, row.type, row.save);
    } else {
        std::fprintf(stderr, "usage: page_tables glyphs|code-pages|messages|kinds|sheet|saves\n");
        return 2;
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
