// Failures, warnings and names as messages show them.

#include "platform/posix/failure.h"

#include "devices/shown_name.h"
#include "platform/platform.h"
#include "platform/posix/writes.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace jot::posix {

namespace {

// The text that printf would format, in memory of its own (to be freed);
// nullptr without memory.
char* formatted(const char* format, va_list arguments)
{
    va_list measuring;
    va_copy(measuring, arguments);
    int n = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    char* text = n >= 0 ? static_cast<char*>(malloc(size_t(n) + 1)) : nullptr;
    if (text != nullptr)
        vsnprintf(text, size_t(n) + 1, format, arguments);
    return text;
}

// Write prefix, text and a line end on standard error, in one write;
// nothing is left to report a failure of that write to.
void say_line(const char* prefix, const char* text)
{
    size_t p = strlen(prefix), n = strlen(text);
    auto* line = static_cast<char*>(malloc(p + n + 1));
    if (line == nullptr)
        return;
    memcpy(line, prefix, p);
    memcpy(line + p, text, n);
    line[p + n] = '\n';
    write_stream(2, line, p + n + 1);
    free(line);
}

} // namespace

Shown::Shown(const char* text)
{
    size_t room = 4 * strlen(text) + 1;
    text_ = static_cast<char*>(malloc(room));
    if (text_ != nullptr)
        shown_name(text, text_, room);
}

Shown::~Shown()
{
    free(text_);
}

Failure::~Failure()
{
    free(made_);
}

bool Failure::set(const char* format, ...)
{
    if (*this)
        return false;
    va_list arguments;
    va_start(arguments, format);
    made_ = formatted(format, arguments);
    out_of_memory_ = made_ == nullptr; // held all the same, said without its words
    va_end(arguments);
    return false;
}

void Failure::say() const
{
    if (*this)
        say_line(MESSAGE_PREFIX, text());
}

void warn(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char* text = formatted(format, arguments);
    if (text != nullptr)
        say_line(WARNING_PREFIX, text);
    free(text);
    va_end(arguments);
}

} // namespace jot::posix
