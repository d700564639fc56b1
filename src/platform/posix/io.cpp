// Whole reads and writes on file descriptors, retried when interrupted.

#include "platform/posix/io.h"

#include <cerrno>
#include <unistd.h>

namespace jotprint {

// Write all n bytes to fd; false with errno set on failure.
bool write_all(int fd, const void* data, size_t n)
{
    auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t done = ::write(fd, bytes, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

// Read up to n bytes from fd at offset, or from its position when offset
// is negative, stopping early only at the end; -1 with errno on failure.
ssize_t read_up_to(int fd, void* buffer, size_t n, off_t offset)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < n) {
        ssize_t done = offset < 0 ? ::read(fd, bytes + got, n - got)
                                  : ::pread(fd, bytes + got, n - got, offset + off_t(got));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (done == 0)
            break;
        got += size_t(done);
    }
    return ssize_t(got);
}

} // namespace jotprint
