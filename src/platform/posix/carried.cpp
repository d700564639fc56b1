// Carrying what a file had over to the file that replaces it.
//
// The temporary file is made the user's, in FILE's folder. It loses the
// extended attributes FILE lacks (such as the ACL a folder's default gave
// it), takes FILE's group, then its mode, then FILE's attributes and
// flags; and is then held against FILE, for a group the user is not in or
// a label the user may not set may be quietly left out by the system.

#include "platform/posix/carried.h"

#include "platform/posix/linux_calls.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if JOTPRINT_LINUX_CALLS
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace jot::posix {

namespace {

#if JOTPRINT_LINUX_CALLS

// A block of memory from malloc, freed with its holder.
struct Block {
    char* bytes = nullptr;
    ssize_t size = 0;
    ~Block() { free(bytes); }
};

// Read a file's extended attribute names (each ended by 0x00) or one
// attribute's value (name not null) into block; false when they cannot be
// read. A file system without extended attributes has none.
bool read_attributes(int fd, const char* name, Block& block)
{
    for (;;) {
        ssize_t n = name == nullptr ? flistxattr(fd, nullptr, 0) : fgetxattr(fd, name, nullptr, 0);
        if (n < 0)
            return name == nullptr && errno == ENOTSUP;
        if (n == 0 && name == nullptr) { // no names: nothing more to ask
            block.size = 0;
            return true;
        }
        free(block.bytes);
        block.bytes = static_cast<char*>(malloc(size_t(n) + 1));
        if (block.bytes == nullptr)
            return false;
        block.size = name == nullptr ? flistxattr(fd, block.bytes, size_t(n))
                                     : fgetxattr(fd, name, block.bytes, size_t(n));
        if (block.size >= 0)
            return true;
        if (errno != ERANGE)
            return false; // ERANGE: they grew meanwhile, so ask again
    }
}

// Tell whether a list of names, each ended by 0x00, holds name.
bool holds(const Block& names, const char* name)
{
    for (ssize_t at = 0; at < names.size; at += ssize_t(strlen(names.bytes + at)) + 1)
        if (strcmp(names.bytes + at, name) == 0)
            return true;
    return false;
}

// Remove from to the extended attributes that from does not have (such as
// the ACL a folder's default gave it); false when one cannot be removed.
bool drop_attributes_not_on(int from, int to)
{
    Block ours, theirs;
    if (!read_attributes(from, nullptr, theirs) || !read_attributes(to, nullptr, ours))
        return false;
    for (ssize_t at = 0; at < ours.size; at += ssize_t(strlen(ours.bytes + at)) + 1)
        if (!holds(theirs, ours.bytes + at) && fremovexattr(to, ours.bytes + at) != 0)
            return false;
    return true;
}

// Give to every extended attribute of from, with its value; false when
// one cannot be read or set.
bool set_attributes_of(int from, int to)
{
    Block names;
    if (!read_attributes(from, nullptr, names))
        return false;
    for (ssize_t at = 0; at < names.size; at += ssize_t(strlen(names.bytes + at)) + 1) {
        Block value;
        if (!read_attributes(from, names.bytes + at, value) ||
            fsetxattr(to, names.bytes + at, value.bytes, size_t(value.size), 0) != 0)
            return false;
    }
    return true;
}

// Tell whether two files have the same extended attributes, names and values.
bool same_attributes(int a, int b)
{
    Block a_names, b_names;
    if (!read_attributes(a, nullptr, a_names) || !read_attributes(b, nullptr, b_names) ||
        a_names.size != b_names.size)
        return false;
    for (ssize_t at = 0; at < a_names.size; at += ssize_t(strlen(a_names.bytes + at)) + 1) {
        Block a_value, b_value;
        const char* name = a_names.bytes + at;
        if (!holds(b_names, name) || !read_attributes(a, name, a_value) ||
            !read_attributes(b, name, b_value) || a_value.size != b_value.size ||
            memcmp(a_value.bytes, b_value.bytes, size_t(a_value.size)) != 0)
            return false;
    }
    return true;
}

#else

// Without a way to read extended attributes, a file is taken to have none.
bool drop_attributes_not_on(int, int)
{
    return true;
}
bool set_attributes_of(int, int)
{
    return true;
}
bool same_attributes(int, int)
{
    return true;
}

#endif

// Give the temporary file the inode flags of the file old_fd (chattr's:
// no dump, no atime, compression and the like); tell whether it has them.
bool carry_flags(int old_fd, int fd)
{
#if JOTPRINT_LINUX_CALLS
    constexpr int VISIBLE = FS_FL_USER_VISIBLE;
    int old_flags = 0, flags = 0;
    if (ioctl(old_fd, FS_IOC_GETFLAGS, &old_flags) != 0)
        return true; // a file system without them
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    if ((flags & VISIBLE) != (old_flags & VISIBLE)) {
        int wanted = (flags & ~VISIBLE) | (old_flags & VISIBLE);
        if (ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
            return false;
    }
    return (flags & VISIBLE) == (old_flags & VISIBLE);
#else
    (void)old_fd;
    (void)fd;
    return true;
#endif
}

} // namespace

bool carry(int old_fd, const struct stat& old, int fd)
{
    struct stat made {};
    if (!drop_attributes_not_on(old_fd, fd) || fstat(fd, &made) != 0)
        return false;
    if (made.st_gid != old.st_gid && fchown(fd, uid_t(-1), old.st_gid) != 0)
        return false;
    if (fchmod(fd, old.st_mode & 07777) != 0 || !set_attributes_of(old_fd, fd) ||
        fstat(fd, &made) != 0)
        return false;
    errno = 0; // what follows finds what the system left out quietly
    return (made.st_mode & 07777) == (old.st_mode & 07777) && made.st_gid == old.st_gid &&
           same_attributes(old_fd, fd) && carry_flags(old_fd, fd);
}

} // namespace jot::posix
