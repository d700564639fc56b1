// Writes what the browser version's page is made with, from the C++ it
// runs, so that the page holds no copy of its own:
//
//   page_tables glyphs       every glyph of every code page, in UTF-8: the
//                            characters the page's font is cut down to
//   page_tables code-pages   the code pages, a line each: the number, a
//                            tab, the name (the page's Code page menu)

#include "paper/code_page.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const char* what = argc == 2 ? argv[1] : "";
    if (std::strcmp(what, "glyphs") == 0) {
        for (const jot::CodePage& page : jot::code_pages()) {
            for (int byte = 0; byte < 256; ++byte) {
                const jot::Utf8Glyph& utf8 = page.utf8(uint8_t(byte));
                std::fwrite(utf8.bytes, 1, utf8.length, stdout);
            }
        }
    } else if (std::strcmp(what, "code-pages") == 0) {
        for (const jot::CodePage& page : jot::code_pages())
            std::printf("%u\t%s\n", unsigned(page.number), page.name);
    } else {
        std::fprintf(stderr, "usage: page_tables glyphs|code-pages\n");
        return 2;
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
