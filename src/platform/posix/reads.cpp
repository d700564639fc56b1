// Whole reads: every read of the host, at an offset or on from where a
// descriptor stands, taken again when a signal cuts it short.

#include "platform/posix/reads.h"

#include <errno.h>
#include <unistd.h>

namespace jot::posix {

ssize_t read_all(int fd, void* to, size_t n, int64_t at)
{
    auto* bytes = static_cast<uint8_t*>(to);
    size_t got = 0;
    while (got < n) {
        ssize_t done = at < 0 ? ::read(fd, bytes + got, n - got)
                              : pread(fd, bytes + got, n - got, off_t(at + int64_t(got)));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return -1;
        if (done == 0)
            break;
        got += size_t(done);
    }
    return ssize_t(got);
}

} // namespace jot::posix
