// Writes every code page 437 glyph the paper shows, in UTF-8, to standard
// output: the characters the browser version's font is cut down to.

#include "paper/paper.h"

#include <cstdio>

int main()
{
    for (int byte = 0; byte < 256; ++byte) {
        uint8_t bytes[3];
        std::fwrite(bytes, 1, size_t(jot::put_utf8(jot::glyph(uint8_t(byte)), bytes)), stdout);
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
