// The stand-ins for standard streams that were closed at start.

#include "platform/posix/standard_streams.h"

#include "platform/posix/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr const char* NAMES[] = {"standard input", "standard output", "standard error"};

} // namespace

void StandardStreams::hold()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0)
            shut(fd);
}

void StandardStreams::shut(int fd)
{
    int ends[2];
    if (!make_pipe(ends))
        return;
    close(ends[1]);
    int stand_in = ends[0]; // the read end: no write to it succeeds, a read gives the end

    if (stand_in != fd) {
        dup2(stand_in, fd); // without close-on-exec: lp gets the stand-in too
        close(stand_in);
    } else {
        fcntl(fd, F_SETFD, 0);
    }
    closed_[fd] = fstat(fd, &stand_in_[fd]) == 0;
}

const char* StandardStreams::closed_stream(const struct stat& status) const
{
    for (int fd = 0; fd <= 2; ++fd)
        if (closed_[fd] && stand_in_[fd].st_dev == status.st_dev &&
            stand_in_[fd].st_ino == status.st_ino)
            return NAMES[fd];
    return nullptr;
}

} // namespace jot::posix
