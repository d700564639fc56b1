// Delivering the report, once it is whole in memory.
//
// Standard output (-o -) gets the report after the console's opening line
// end. A file (-o FILE) is treated as the shell's > and the most careful
// tools treat it:
//
//   - An existing FILE is opened as > opens it, O_CREAT and all, so that
//     every check the kernel makes for > applies (permissions, links, the
//     protections of sticky folders); it is never truncated on opening.
//   - The note file itself, by any name or link, is never written; nor a
//     standard stream that was closed when jotprint started.
//   - The file that standard output or standard error already writes to
//     (/dev/stdout, or its own name) gets the report on that stream, after
//     what it holds.
//   - A regular file of the user's own, with one link, in a folder the user
//     may write, is replaced whole: the report goes to a temporary file
//     beside it, which is given FILE's group, mode and extended attributes
//     (ACLs, security labels, user attributes), flushed to disk and renamed
//     over FILE; but only when the temporary file then carries all of
//     them. Otherwise it goes, and FILE is written in place.
//   - In place, FILE's room for the report is reserved first, so that a
//     full disk fails before a byte of the old text is written over; then
//     the report is written from the start and FILE is cut to its length.
//     Its owner, links, kind and attributes stay as they were.
//   - A new FILE is made whole: a temporary file made as > makes one (0666
//     under the umask and the folder's default ACL) is linked into place
//     without replacing anything. A FILE that appeared meanwhile is treated
//     as an existing one.
//
// The ending signals wait while a regular file is written, from the making
// of a temporary file to its renaming (signals.h). Printing (no -o)
// starts lp without a shell and writes the report to its standard input;
// lp gets an ending signal that jotprint gets. Every descriptor jotprint
// opens is close-on-exec, so lp inherits standard input, output and error
// only.

#include "platform/posix/destination.h"

#include "platform/posix/failure.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

extern char** environ;

namespace jot::posix {

namespace {

constexpr const char* LP_HINT = " (use -o FILE to save the report, or -o - to show it)";

// How many names a temporary file is tried under before giving up.
constexpr int TEMPORARY_TRIES = 100;

// Record a failure to write the report to name; always false.
bool cannot_write(const char* name, int error, Failure& failure)
{
    return failure.set("cannot write the report to %s: %s", Shown(name).text(), strerror(error));
}

// The standard stream (1 or 2), open for writing, that writes to the file
// whose status is given; -1 when neither does.
int stream_writing_to(const struct stat& file)
{
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat status {};
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &status) == 0 &&
            same_file(status, file))
            return fd;
    }
    return -1;
}

// Close fd; false with errno set when the close reports a failure.
bool close_checked(int fd)
{
    return close(fd) == 0;
}

// Make a temporary file .jotprint-XXXXXX in the folder of path, with mode
// under the umask (and the folder's default ACL); its descriptor, with
// its name in name, or -1 with errno set.
int make_temporary(const char* path, mode_t mode, char (&name)[PATH_MAX])
{
    const char* slash = strrchr(path, '/');
    int folder_length = slash == nullptr ? 1 : slash == path ? 1 : int(slash - path);
    const char* folder = slash == nullptr ? "." : path;
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        uint8_t random[6] = {};
        if (getentropy(random, sizeof random) != 0)
            for (size_t k = 0; k < sizeof random; ++k)
                random[k] = uint8_t(getpid() >> (k * 3) ^ attempt * 131 ^ k * 7);
        char suffix[sizeof random + 1];
        for (size_t k = 0; k < sizeof random; ++k)
            suffix[k] = LETTERS[random[k] % (sizeof LETTERS - 1)];
        suffix[sizeof random] = '\0';
        if (snprintf(name, sizeof name, "%.*s/.jotprint-%s", folder_length, folder, suffix) >=
            int(sizeof name)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Remove a temporary file that did not become FILE, and close it.
void discard(int fd, const char* name)
{
    unlink(name);
    close(fd);
}

// Tell whether a file may grow to end bytes under the user's file size
// limit; false with errno set to EFBIG when it may not, so that a write
// that the limit would cut short is never begun.
bool within_size_limit(off_t end)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        uint64_t(end) <= uint64_t(limit.rlim_cur))
        return true;
    errno = EFBIG;
    return false;
}

// Tell whether the folder of path lets a file made in it be removed again:
// an append-only folder does not, so no temporary file is made there.
bool folder_lets_go(const char* path)
{
#if defined(__linux__)
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        snprintf(folder, sizeof folder, ".");
    else
        snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : int(slash - path), path);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // the temporary file's own making says what is wrong
    int flags = 0;
    bool append_only = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    close(fd);
    return !append_only;
#else
    (void)path;
    return true;
#endif
}

#if defined(__linux__)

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
#if defined(__linux__)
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

// Give the temporary file fd everything the user had on the file old_fd:
// its group, its mode, its extended attributes and its inode flags; tell
// whether it then carries them all.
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
    return (made.st_mode & 07777) == (old.st_mode & 07777) && made.st_gid == old.st_gid &&
           same_attributes(old_fd, fd) && carry_flags(old_fd, fd);
}

// How a replacement ended: done; failed, FILE as it was; or not done, and
// FILE to be written in place instead (only where its own room can be
// reserved, when what failed was room for a second copy).
enum class Replaced { yes, failed, in_place, in_place_if_reserved };

// Tell whether a failure is of room: no room on the disk, or in the quota.
bool out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Replace path, the file open as old_fd, by a temporary file renamed over
// it once it holds the report and all FILE had; or say why it is written
// in place instead (a folder the user may not write or that keeps what is
// made in it, an attribute the temporary file cannot take, a mount point,
// no room for a second copy). The signals are held by the caller.
Replaced replace(const char* path, const char* name, int old_fd, const struct stat& old,
                 const uint8_t* report, size_t n, Failure& failure)
{
    if (!within_size_limit(off_t(n)))
        return cannot_write(name, errno, failure), Replaced::failed;
    if (!folder_lets_go(path))
        return Replaced::in_place;
    char temporary[PATH_MAX];
    int fd = make_temporary(path, 0600, temporary);
    if (fd < 0) {
        int error = errno;
        if (out_of_room(error))
            return Replaced::in_place_if_reserved;
        if (error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG)
            return Replaced::in_place;
        return cannot_write(name, error, failure), Replaced::failed;
    }
    if (!write_all(fd, report, n) || fsync(fd) != 0) {
        int error = errno;
        discard(fd, temporary);
        if (out_of_room(error))
            return Replaced::in_place_if_reserved;
        return cannot_write(name, error, failure), Replaced::failed;
    }
    if (!carry(old_fd, old, fd) || fsync(fd) != 0) {
        discard(fd, temporary);
        return Replaced::in_place;
    }
    if (!close_checked(fd)) {
        int error = errno;
        unlink(temporary);
        return cannot_write(name, error, failure), Replaced::failed;
    }
    if (rename(temporary, path) != 0) {
        int error = errno;
        unlink(temporary);
        if (error == EBUSY || error == EXDEV) // FILE is a mount point of its own
            return Replaced::in_place;
        return cannot_write(name, error, failure), Replaced::failed;
    }
    return Replaced::yes;
}

// Write the report over the regular file open as fd, in place. Its room is
// reserved first (fallocate, keeping its size: posix_fallocate would grow
// it at once, and leave it grown when it fails), so that a full disk fails
// with the old text whole. A file system that cannot reserve room is
// written as it is, unless must_reserve: then the disk is known to be
// full, and the old text is not risked.
bool write_over(int fd, const char* name, const struct stat& status, const uint8_t* report,
                size_t n, bool must_reserve, Failure& failure)
{
    if (!within_size_limit(off_t(n)))
        return cannot_write(name, errno, failure);
#if defined(__linux__)
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(n)) != 0) {
        int error = errno;
        if (out_of_room(error)) {
            (void)!ftruncate(fd, status.st_size); // gives back what was reserved past the end
            return cannot_write(name, error, failure);
        }
        if (error != EOPNOTSUPP && error != ENOSYS)
            return cannot_write(name, error, failure);
        if (must_reserve && uint64_t(status.st_blocks) * 512 < n)
            return cannot_write(name, ENOSPC, failure);
    }
#else
    if (must_reserve && uint64_t(status.st_blocks) * 512 < n)
        return cannot_write(name, ENOSPC, failure);
#endif
    if (!write_all(fd, report, n) || ftruncate(fd, off_t(n)) != 0 || fsync(fd) != 0)
        return cannot_write(name, errno, failure);
    return true;
}

// Write the report on a standard stream, after what it holds; a regular
// file there is written with the signals held.
bool write_to_stream(int fd, const char* name, const uint8_t* report, size_t n, Failure& failure)
{
    struct stat status {};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    SignalsHeld held(regular);
    if (regular) {
        off_t at = (fcntl(fd, F_GETFL) & O_APPEND) != 0 ? status.st_size : lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && !within_size_limit(off_t(at + off_t(n))))
            return cannot_write(name, errno, failure);
    }
    if (!write_stream(fd, report, n))
        return cannot_write(name, errno, failure);
    return true;
}

// Link the finished temporary file into place as path, replacing nothing;
// false with errno set (EEXIST: path appeared meanwhile).
bool link_into_place(const char* temporary, const char* path)
{
#if defined(__linux__)
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    if (link(temporary, path) != 0)
        return false;
    unlink(temporary);
    return true;
}

// Reap lp; false, with the failure set, unless it exited with status 0.
bool wait_for_lp(pid_t pid, Failure& failure)
{
    int status = 0;
    if (!reap(pid, status))
        return failure.set("cannot print the report: lost track of lp: %s", strerror(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status))
        return failure.set("cannot print the report: lp exited with status %d%s",
                           WEXITSTATUS(status), LP_HINT);
    return failure.set("cannot print the report: lp was killed by signal %d%s", WTERMSIG(status),
                       LP_HINT);
}

// Start lp -s [-d QUEUE] [-o raw] -t TITLE reading from the pipe end
// input, with the signal mask and dispositions jotprint started with; its
// pid, or -1 with the failure set.
pid_t start_lp(const Destination& destination, int input, Failure& failure)
{
    const char* argv[9];
    int argc = 0;
    argv[argc++] = "lp";
    argv[argc++] = "-s";
    if (destination.queue != nullptr) {
        argv[argc++] = "-d";
        argv[argc++] = destination.queue;
    }
    if (destination.raw) {
        argv[argc++] = "-o";
        argv[argc++] = "raw";
    }
    argv[argc++] = "-t";
    argv[argc++] = destination.title;
    argv[argc] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    default_signals_for_children(attributes);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, "lp", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return failure.set("cannot start lp: %s%s", strerror(error), LP_HINT), -1;
    return pid;
}

// Print the report with lp, reading it from a pipe. lp is asked to keep
// quiet (-s): standard output is the console, and a printed report leaves
// nothing on it but the opening line end.
bool print_with_lp(const Destination& destination, const uint8_t* report, size_t n,
                   Failure& failure)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return failure.set("cannot start lp: %s%s", strerror(errno), LP_HINT);
    pid_t pid;
    {
        SignalsHeld held; // lp is started and known as one step
        pid = start_lp(destination, ends[0], failure);
        if (pid > 0)
            pass_signals_to(pid);
    }
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return false;
    }

    // lp's own status says more than a broken pipe: it is looked at first.
    bool written = write_all(ends[1], report, n);
    int write_error = errno;
    bool closed = close_checked(ends[1]);
    int close_error = errno;
    if (!wait_for_lp(pid, failure))
        return false;
    if (!written || !closed)
        return failure.set("cannot write the report to lp: %s%s",
                           strerror(!written ? write_error : close_error), LP_HINT);
    return true;
}

} // namespace

bool names_standard_output(const char* file)
{
    if (strcmp(file, "-") == 0)
        return true;
    struct stat status {};
    return stat(file, &status) == 0 && stream_writing_to(status) == 1;
}

Output::~Output()
{
    if (kind_ == Kind::file && fd_ >= 0)
        close(fd_);
}

bool Output::open(const Destination& destination, const StandardStreams& streams,
                  const struct stat& note_file, Failure& failure)
{
    destination_ = destination;
    streams_ = &streams;
    note_file_ = &note_file;
    if (destination.file == nullptr) {
        kind_ = Kind::printer;
        return true;
    }
    if (strcmp(destination.file, "-") == 0) {
        kind_ = Kind::stream;
        name_ = "standard output";
        fd_ = 1;
        return true;
    }
    name_ = destination.file;
    struct stat status {};
    if (stat(destination.file, &status) != 0) {
        if (errno != ENOENT)
            return cannot_write(name_, errno, failure);
        kind_ = Kind::new_file; // made by deliver(), or through a link that leads nowhere yet
        return true;
    }
    // A standard stream is written as it is, not opened anew (a socket
    // cannot be).
    if (!allowed(status, failure))
        return false;
    if (int stream = stream_writing_to(status); stream >= 0) {
        kind_ = Kind::stream;
        fd_ = stream;
        return true;
    }
    return open_file(failure);
}

// Tell whether FILE, of the status given, may be written: never the note
// file, nor the stand-in of a closed standard stream; false with the
// failure set.
bool Output::allowed(const struct stat& status, Failure& failure) const
{
    if (same_file(status, *note_file_))
        return failure.set("cannot write the report to %s: it is the note file",
                           Shown(name_).text());
    if (const char* closed = streams_->closed_stream(status))
        return failure.set("cannot write the report to %s: %s was closed when jotprint started",
                           Shown(name_).text(), closed);
    return true;
}

// Open the existing FILE as > opens it, and tell what it is.
bool Output::open_file(Failure& failure)
{
    fd_ = ::open(destination_.file, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return cannot_write(name_, errno, failure);
    kind_ = Kind::file;
    if (fstat(fd_, &status_) != 0)
        return cannot_write(name_, errno, failure);
    if (!allowed(status_, failure))
        return false;
    if (int stream = stream_writing_to(status_); stream >= 0) {
        close(fd_);
        kind_ = Kind::stream;
        fd_ = stream;
    }
    return true;
}

bool Output::is_terminal() const
{
    return (kind_ == Kind::stream || kind_ == Kind::file) && isatty(fd_) == 1;
}

bool Output::deliver(const uint8_t* report, size_t n, Failure& failure)
{
    switch (kind_) {
    case Kind::printer:
        return print_with_lp(destination_, report, n, failure);
    case Kind::stream:
        if (!write_to_stream(fd_, name_, report, n, failure))
            return false;
        // Closing standard output shows a failure that only the close reports.
        return fd_ != 1 || close_checked(1) || cannot_write(name_, errno, failure);
    case Kind::new_file:
        return deliver_new(report, n, failure);
    case Kind::file:
        break;
    }

    bool regular = S_ISREG(status_.st_mode);
    SignalsHeld held(regular);
    bool must_reserve = false;
    if (regular) {
        struct stat link {};
        bool own_single_file = status_.st_uid == geteuid() && status_.st_nlink == 1 &&
                               lstat(destination_.file, &link) == 0 && S_ISREG(link.st_mode) &&
                               same_file(link, status_);
        if (own_single_file) {
            switch (replace(destination_.file, name_, fd_, status_, report, n, failure)) {
            case Replaced::yes:
                return true;
            case Replaced::failed:
                return false;
            case Replaced::in_place_if_reserved:
                must_reserve = true;
                break;
            case Replaced::in_place:
                break;
            }
        }
    }
    bool ok = regular ? write_over(fd_, name_, status_, report, n, must_reserve, failure)
                      : write_all(fd_, report, n) || cannot_write(name_, errno, failure);
    int fd = fd_;
    fd_ = -1;
    if (!close_checked(fd) && ok)
        return cannot_write(name_, errno, failure);
    return ok;
}

// Make FILE, which did not exist when the destination was opened, whole.
// Where something stands at its name now (a link that leads to a file yet
// to be made, or a file that appeared), it is written as an existing FILE;
// a file made through a link for a run that then fails goes again. In a
// folder that keeps what is made in it (append-only), no temporary file
// could go again: FILE is made there as > makes it.
bool Output::deliver_new(const uint8_t* report, size_t n, Failure& failure)
{
    struct stat link {};
    if (lstat(destination_.file, &link) == 0) {
        struct stat target {};
        bool made_here = S_ISLNK(link.st_mode) && stat(destination_.file, &target) != 0;
        if (!open_file(failure))
            return false;
        if (deliver(report, n, failure))
            return true;
        if (made_here)
            remove_made_through_link();
        return false;
    }

    SignalsHeld held;
    if (!within_size_limit(off_t(n)))
        return cannot_write(name_, errno, failure);
    if (!folder_lets_go(destination_.file)) {
        fd_ = ::open(destination_.file, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == EEXIST)
            return open_file(failure) && deliver(report, n, failure);
        if (fd_ < 0 || fstat(fd_, &status_) != 0)
            return cannot_write(name_, errno, failure);
        kind_ = Kind::file;
        return deliver(report, n, failure);
    }
    char temporary[PATH_MAX];
    int fd = make_temporary(destination_.file, 0666, temporary);
    if (fd < 0)
        return cannot_write(name_, errno, failure);
    if (!write_all(fd, report, n) || fsync(fd) != 0) {
        int error = errno;
        discard(fd, temporary);
        return cannot_write(name_, error, failure);
    }
    bool placed = close_checked(fd) && link_into_place(temporary, destination_.file);
    int error = errno;
    if (!placed)
        unlink(temporary);
    if (placed)
        return true;
    if (error != EEXIST)
        return cannot_write(name_, error, failure);
    return open_file(failure) && deliver(report, n, failure);
}

// Remove the file that a link leading nowhere had made to be written,
// where it is still the one made and still empty.
void Output::remove_made_through_link() const
{
    char target[PATH_MAX];
    ssize_t n = readlink(destination_.file, target, sizeof target - 1);
    if (n <= 0)
        return;
    target[n] = '\0';
    char path[2 * PATH_MAX];
    const char* slash = strrchr(destination_.file, '/');
    if (target[0] == '/' || slash == nullptr)
        snprintf(path, sizeof path, "%s", target);
    else
        snprintf(path, sizeof path, "%.*s/%s", int(slash - destination_.file), destination_.file,
                 target);
    struct stat made {};
    if (lstat(path, &made) == 0 && same_file(made, status_) && made.st_size == 0)
        unlink(path);
}

} // namespace jot::posix
