// The code pages a note file's bytes are shown in.
//
// A DOS PC showed the bytes 0x80 to 0xFF in the code page it was set up
// for, which depended on its country: code page 437 in the United States,
// 850 in much of Western Europe, 866 in Russia, and so on. The notes were
// typed, and are to be read, in that code page. In every code page 0x00 is
// a blank, 0x01 to 0x1F and 0x7F are the symbols the PC's screen showed for
// them, and 0x20 to 0x7E are ASCII; a byte a code page leaves undefined is
// shown as U+FFFD. The tables of the upper halves are made from the C
// library's iconv (code_pages.inc), and put into UTF-8 when jotprint is
// built, so that a glyph costs a look-up.
//
// Freestanding like the paper: no heap, no library.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot {

// A glyph in UTF-8: its bytes (those past length are 0x00) and their count.
struct Utf8Glyph {
    uint8_t bytes[3];
    uint8_t length;
};

// The glyphs of half a code page in UTF-8.
struct Utf8Half {
    Utf8Glyph of[128];
};

// The glyphs of the bytes 0x00 to 0x7F, the same in every code page.
extern const Utf8Half LOWER_UTF8;

// A code page: its number, its name (as the page's menu shows it after the
// number), and the glyphs of its bytes.
struct CodePage {
    uint16_t number;
    const char* name;
    const uint16_t* upper;      // the code points of bytes 0x80 to 0xFF
    const Utf8Half* upper_utf8; // and their UTF-8

    // The code point of the glyph of a byte.
    uint16_t code_point(uint8_t byte) const;

    // The UTF-8 of the glyph of a byte.
    const Utf8Glyph& utf8(uint8_t byte) const
    {
        return byte < 0x80 ? LOWER_UTF8.of[byte] : upper_utf8->of[byte - 0x80];
    }
};

// The code pages, lowest number first; the first, 437, is the default.
struct CodePages {
    const CodePage* first;
    size_t count;
    const CodePage* begin() const { return first; }
    const CodePage* end() const { return first + count; }
};
CodePages code_pages();

// Code page 437, shown unless another is chosen.
const CodePage& default_code_page();

// The code page of a number; nullptr when it is none of the code pages.
const CodePage* code_page_numbered(uint32_t number);

// The code page of a number written in decimal, digits alone and no
// leading zero; nullptr when the text is no such number.
const CodePage* code_page_numbered(const char* text);

} // namespace jot
