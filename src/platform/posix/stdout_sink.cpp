// The report on standard output, after the console's opening line end.

#include "platform/posix/stdout_sink.h"

#include "platform/posix/fail.h"
#include "platform/posix/io.h"

#include <cerrno>
#include <unistd.h>

namespace jotprint {

namespace {

constexpr const char* WHAT = "cannot write the report to standard output";

} // namespace

// Write a block of the report; false on failure, with what() set.
bool StdoutSink::write(const uint8_t* data, size_t n)
{
    return write_all(1, data, n) || fail(WHAT, reason(errno));
}

// Close standard output, so that a late failure is seen.
bool StdoutSink::close()
{
    if (!what().empty())
        return false;
    return ::close(1) == 0 || fail(WHAT, reason(errno));
}

} // namespace jotprint
