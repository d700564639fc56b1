// Failures, warnings and names as messages show them.

#include "platform/posix/failure.h"

#include "platform/posix/writes.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace jot::posix {

namespace {

// Write "jotprint: ", text and a line end on standard error; nothing is
// left to report a failure of that write to.
void say_line(const char* text)
{
    char* line = nullptr;
    int n = asprintf(&line, "jotprint: %s\n", text);
    if (n >= 0)
        write_stream(2, line, size_t(n));
    free(line);
}

// The length of the valid UTF-8 sequence of a printable character at p
// (C1 controls are not printable), or 0 when none starts there.
int printable_utf8(const uint8_t* p)
{
    uint32_t code;
    int length;
    if (p[0] < 0xC2 || p[0] > 0xF4)
        return 0; // ASCII is looked at by the caller; C0 and C1 lead bytes form overlongs
    length = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    code = p[0] & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[k] & 0x3F);
    }
    static constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    bool valid = code >= SMALLEST[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid && code >= 0xA0 ? length : 0;
}

} // namespace

Shown::Shown(const char* text)
{
    auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t n = strlen(text);
    text_ = static_cast<char*>(malloc(4 * n + 1));
    if (text_ == nullptr)
        return;
    char* out = text_;
    while (*p != 0) {
        if (*p >= 0x20 && *p < 0x7F) {
            if (*p == '\\')
                *out++ = '\\';
            *out++ = char(*p++);
        } else if (int length = printable_utf8(p); length > 0) {
            memcpy(out, p, size_t(length));
            out += length;
            p += length;
        } else {
            out += snprintf(out, 5, "\\%03o", *p++);
        }
    }
    *out = '\0';
}

Shown::~Shown()
{
    free(text_);
}

Failure::~Failure()
{
    free(text_);
}

bool Failure::set(const char* format, ...)
{
    if (text_ != nullptr)
        return false;
    va_list arguments;
    va_start(arguments, format);
    if (vasprintf(&text_, format, arguments) < 0)
        text_ = strdup("out of memory");
    va_end(arguments);
    return false;
}

void Failure::say() const
{
    if (text_ != nullptr)
        say_line(text_);
}

void warn(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = nullptr;
    if (vasprintf(&text, format, arguments) >= 0)
        say_line(text);
    free(text);
    va_end(arguments);
}

} // namespace jot::posix
