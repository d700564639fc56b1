// Failures, warnings and names as messages show them.

#include "platform/posix/failure.h"

#include "devices/shown_name.h"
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
    if (vasprintf(&made_, format, arguments) < 0) {
        made_ = nullptr;
        out_of_memory_ = true; // held all the same, said without its words
    }
    va_end(arguments);
    return false;
}

void Failure::say() const
{
    if (*this)
        say_line(text());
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
