// A library the end-to-end tests put before the C library (LD_PRELOAD), so
// that a note file fails to read partway, as a failing disk does: every
// pread that reaches the offset JOTPRINT_FAIL_READS_AT, or past it, fails
// with EIO.

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/types.h>

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

// Read as the C library does, unless the read reaches the failing offset.
ssize_t failing_pread(const char* name, int fd, void* to, size_t n, off_t offset)
{
    const char* at = getenv("JOTPRINT_FAIL_READS_AT");
    if (at != nullptr && offset + off_t(n) > off_t(strtoll(at, nullptr, 10))) {
        errno = EIO;
        return -1;
    }
    auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, name));
    return real(fd, to, n, offset);
}

} // namespace

extern "C" ssize_t pread(int fd, void* to, size_t n, off_t offset)
{
    return failing_pread("pread", fd, to, n, offset);
}

extern "C" ssize_t pread64(int fd, void* to, size_t n, off_t offset)
{
    return failing_pread("pread64", fd, to, n, offset);
}
