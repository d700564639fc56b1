// Whole writes, and a reader that has gone away.

#include "platform/posix/writes.h"

#include "platform/posix/signals.h"

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <unistd.h>

namespace jot::posix {

bool write_all(int fd, const void* data, size_t n, int64_t at)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t done = at < 0 ? ::write(fd, bytes, n) : pwrite(fd, bytes, n, off_t(at));
        if (done < 0) {
            // Interrupted before any byte was taken: nothing has moved, so the same call is
            // repeated.
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than asked: of 10 at offset 100, 4 taken leave 6 for offset
        // 104.
        bytes += done;
        if (at >= 0)
            at += int64_t(done);
        n -= size_t(done);
    }
    return true;
}

bool write_stream(int fd, const void* data, size_t n)
{
    if (write_all(fd, data, n))
        return true;
    if (errno == EPIPE && pipe_ends_program()) {
        // The default action is put back first, as raise would return if SIGPIPE were still
        // ignored or handled.
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        _exit(2); // not reached: SIGPIPE ends the program
    }
    return false;
}

} // namespace jot::posix
