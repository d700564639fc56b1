// Writes every code page 437 glyph the paper shows, in UTF-8, to standard
// output: the characters the browser version's font is cut down to.

#include "paper/paper.h"

#include <cstdio>

int main()
{
    for (int byte = 0; byte < 256; ++byte) {
        const jot::Utf8Glyph& utf8 = jot::utf8_glyph(uint8_t(byte));
        std::fwrite(utf8.bytes, 1, utf8.length, stdout);
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
