// What a file that replaces another carries of it.

#pragma once

#include <sys/stat.h>

namespace jot::posix {

// Give the temporary file fd everything the user had on the file old_fd,
// of status old: its group, its mode, its extended attributes (ACLs,
// security labels, user attributes: those the user can read) and its
// inode flags (chattr's); tell whether it then carries them all: false
// with errno set by the call that failed, or 0 where the system left one
// out quietly.
bool carry(int old_fd, const struct stat& old, int fd);

} // namespace jot::posix
