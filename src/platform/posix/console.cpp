// The console on a POSIX host.
//
// Each line goes out at once, so that it stands before any report written
// to the same standard output. A failed write is kept and reported when the
// program ends.

#include "platform/posix/console.h"

#include "platform/posix/fail.h"
#include "platform/posix/io.h"
#include "run/jotprint.h"

#include <cerrno>
#include <string>

namespace jotprint {

// Write text, then a line end.
void Console::write_line(const char* text)
{
    std::string line = std::string(text) + "\n";
    if (!write_all(1, line.data(), line.size()) && error_ == 0)
        error_ = errno;
}

// Tell the user that count selected notes did not fit in the table.
void Console::notes_left_out(uint16_t count)
{
    warn(std::to_string(count) + " notes left out",
         "the table holds " + std::to_string(jot::MAX_NOTES));
}

} // namespace jotprint
