// Text from the user as messages show it, and UTF-8 as it is read: for the
// host's messages and the PDF module's (its own, and the title it hands
// cairo), so that both read names alike.

#pragma once

#include "run/jotprint.h"

#include <stddef.h>
#include <stdint.h>

namespace jot {

// The length of the UTF-8 sequence that starts at text, n > 0 bytes on:
// with valid true, that of the whole character that starts there (never an
// overlong form, a surrogate or past U+10FFFF); with valid false, that of
// the longest start of one (at least a byte), which stands for one bad
// character.
inline int utf8_sequence(const uint8_t* text, size_t n, bool& valid)
{
    uint8_t lead = text[0];
    int length = lead < 0x80   ? 1
                 : lead < 0xC2 ? 0
                 : lead < 0xE0 ? 2
                 : lead < 0xF0 ? 3
                 : lead < 0xF5 ? 4
                               : 0;
    uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80; // the second byte's range
    uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    int k = 1;
    for (; k < length && size_t(k) < n; ++k) {
        uint8_t byte = text[k];
        if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF)
            break;
    }
    valid = length > 0 && k == length;
    return length > 0 ? k : 1;
}

// The code point of the valid UTF-8 sequence of n bytes at text.
inline uint32_t code_point_of(const uint8_t* text, size_t n)
{
    static constexpr uint8_t LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t point = text[0] & LEAD_BITS[n];
    for (size_t k = 1; k < n; ++k)
        point = point << 6 | (text[k] & 0x3F);
    return point;
}

// Tell whether a code point is a format character (Unicode's category Cf):
// unseen, it changes what is around it, as the bidirectional controls turn
// the rest of a line around.
inline bool is_format_character(uint32_t point)
{
    static constexpr uint32_t FORMAT[][2] = {
        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
        {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
        {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& range : FORMAT)
        if (point >= range[0] && point <= range[1])
            return true;
    return false;
}

// Write text into out (room > 0 bytes, ended by a zero) as ls -b shows a
// name, so that nothing in it can act on a terminal or turn the line
// around: C0 and C1 controls, DEL, format characters (the bidirectional
// controls among them) and bytes that are not UTF-8 as \ooo, a backslash as
// \\, the rest as it is; cut short, at a whole character, where out is full.
inline void shown_name(const char* text, char* out, size_t room)
{
    auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t left = text_length(text);
    size_t used = 0;
    while (left > 0) {
        bool valid = false;
        size_t n = size_t(utf8_sequence(p, left, valid));
        bool control = p[0] < 0x20 || p[0] == 0x7F || (p[0] == 0xC2 && n == 2 && p[1] < 0xA0) ||
                       (valid && n > 1 && is_format_character(code_point_of(p, n)));
        size_t needs = !valid || control ? 4 * n : p[0] == '\\' ? 2 : n;
        if (used + needs >= room)
            break;
        for (size_t k = 0; k < n; ++k) {
            if (!valid || control) {
                out[used++] = '\\';
                out[used++] = char('0' + (p[k] >> 6));
                out[used++] = char('0' + ((p[k] >> 3) & 7));
                out[used++] = char('0' + (p[k] & 7));
            } else {
                if (p[k] == '\\')
                    out[used++] = '\\';
                out[used++] = char(p[k]);
            }
        }
        p += n;
        left -= n;
    }
    out[used] = '\0';
}

} // namespace jot
