// Pipes and files made close-on-exec: at once where Linux's calls do it,
// else the POSIX way, made and then marked, which a child started between
// the two steps could inherit (jotprint starts none then).

#include "platform/posix/descriptors.h"

#include "platform/posix/linux_calls.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace jot::posix {

#if !JOTPRINT_LINUX_CALLS
namespace {

// Mark fd close-on-exec; false with errno set.
bool close_on_exec(int fd)
{
    int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

} // namespace
#endif

bool make_pipe(int (&ends)[2])
{
#if JOTPRINT_LINUX_CALLS
    return pipe2(ends, O_CLOEXEC) == 0;
#else
    if (pipe(ends) != 0)
        return false;
    if (close_on_exec(ends[0]) && close_on_exec(ends[1]))
        return true;
    close(ends[0]);
    close(ends[1]);
    return false;
#endif
}

int make_unique_file(char* path)
{
#if JOTPRINT_LINUX_CALLS
    return mkostemp(path, O_CLOEXEC);
#else
    int fd = mkstemp(path);
    if (fd >= 0 && !close_on_exec(fd)) {
        unlink(path);
        close(fd);
        return -1;
    }
    return fd;
#endif
}

} // namespace jot::posix
