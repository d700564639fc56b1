// The code pages, and the glyphs of their bytes.
//
// The lower half is the same in every code page: 0x00 a blank, 0x01 to
// 0x1F and 0x7F the PC's symbols, the rest ASCII. The upper halves come
// from code_pages.inc.

#include "paper/code_page.h"

#include "paper/paper.h"

namespace jot {

namespace {

// The code points of bytes 0x00 to 0x7F, in every code page.
constexpr uint16_t LOWER[128] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
};

// The UTF-8 form of a code point below 0x10000.
constexpr Utf8Glyph utf8_of(uint16_t code_point)
{
    if (code_point < 0x80)
        return {{uint8_t(code_point), 0, 0}, 1};
    if (code_point < 0x800)
        return {{uint8_t(0xC0 | code_point >> 6), uint8_t(0x80 | (code_point & 0x3F)), 0}, 2};
    return {{uint8_t(0xE0 | code_point >> 12), uint8_t(0x80 | (code_point >> 6 & 0x3F)),
             uint8_t(0x80 | (code_point & 0x3F))},
            3};
}

// The glyphs of 128 code points in UTF-8, made when jotprint is built.
constexpr Utf8Half utf8_half(const uint16_t (&points)[128])
{
    Utf8Half half{};
    for (int k = 0; k < 128; ++k)
        half.of[k] = utf8_of(points[k]);
    return half;
}

#include "paper/code_pages.inc"

constexpr size_t COUNT = sizeof LISTED / sizeof LISTED[0];
static_assert(LISTED[0].number == 437, "code page 437 comes first, as the default");

// Tell whether the bytes whose glyph is a blank are the blank cells alone
// in every code page, as the paper and the devices tell them.
constexpr bool blanks_are_space_and_zero()
{
    for (int b = 0; b < 128; ++b)
        if ((LOWER[b] == 0x20) != is_blank_cell(uint8_t(b)))
            return false;
    for (const CodePage& page : LISTED)
        for (int b = 0; b < 128; ++b)
            if (page.upper[b] == 0x20)
                return false;
    return true;
}
static_assert(blanks_are_space_and_zero(), "a cell is blank when it is 0x00 or 0x20");

// Tell whether the no-break space is 0xFF, and no other byte, in every
// code page, as the markdown device tells it.
constexpr bool no_break_space_is_0xFF()
{
    for (const CodePage& page : LISTED)
        for (int b = 0; b < 128; ++b)
            if ((page.upper[b] == 0xA0) != (b == 0x7F))
                return false;
    return true;
}
static_assert(no_break_space_is_0xFF(), "the no-break space is 0xFF in every code page");

} // namespace

constexpr Utf8Half LOWER_UTF8 = utf8_half(LOWER);

CodePages code_pages()
{
    return {LISTED, COUNT};
}

const CodePage& default_code_page()
{
    return LISTED[0];
}

const CodePage* code_page_numbered(uint32_t number)
{
    for (const CodePage& page : LISTED)
        if (page.number == number)
            return &page;
    return nullptr;
}

const CodePage* code_page_numbered(const char* text)
{
    uint32_t number = 0;
    int digits = 0;
    for (; text[digits] != '\0'; ++digits) {
        uint8_t c = uint8_t(text[digits]);
        if (c < '0' || c > '9' || digits == 5 || (digits == 0 && c == '0'))
            return nullptr;
        number = number * 10 + (c - '0');
    }
    return digits > 0 ? code_page_numbered(number) : nullptr;
}

uint16_t CodePage::code_point(uint8_t byte) const
{
    return byte < 0x80 ? LOWER[byte] : upper[byte - 0x80];
}

} // namespace jot
