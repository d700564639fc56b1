// Delivering the report, once it is whole in memory.
//
// Standard output (-o -) gets the report after the console's opening line
// end. A file (-o FILE) is treated as the most careful tools treat it:
//
//   - FILE is first opened for writing as it stands, without truncating,
//     so that the kernel checks the permissions and follows any link; a
//     FILE the user may not write is refused with the system's reason.
//   - The note file itself, by any name or link, is never written.
//   - The file that standard output or standard error already writes to
//     (/dev/stdout, /proc/self/fd/1, or its own name) gets the report on
//     that stream, so nothing it holds is truncated.
//   - A regular file of the user's own, with one link, is replaced whole:
//     the report goes to a temporary file in its folder, is flushed to
//     disk, takes the old file's permissions and is renamed over it. A new
//     FILE is made the same way, with the permissions the umask gives.
//   - Any other FILE (another owner's, with more links, a symbolic link, a
//     device, a FIFO, a terminal) is written in place, as the shell's >
//     writes it, so that its owner, links and kind stay as they are.
//
// Printing (no -o) starts lp without a shell and writes the report to its
// standard input. Every descriptor jotprint opens is close-on-exec, so lp
// inherits standard input, output and error only.

#include "platform/posix/destination.h"

#include "platform/posix/host.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jot::posix {

namespace {

constexpr const char* LP_HINT = " (use -o FILE to save the report, or -o - to show it)";

// Tell whether two statuses are of one file.
bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Write the report on a standard stream.
bool write_to_stream(int fd, const char* name, const uint8_t* report, size_t n, Failure& failure)
{
    if (!write_stream(fd, report, n))
        return failure.set("cannot write the report to %s: %s", name, strerror(errno));
    return true;
}

// Record a failure to write the report to path; always false.
bool cannot_write(const char* path, int error, Failure& failure)
{
    return failure.set("cannot write the report to %s: %s", path, strerror(error));
}

// The permissions a new file gets under the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Write the report over the file open as fd, in place, and close it.
bool write_in_place(int fd, const char* path, const struct stat& status, const uint8_t* report,
                    size_t n, Failure& failure)
{
    bool regular = S_ISREG(status.st_mode);
    bool ok = (!regular || ftruncate(fd, 0) == 0) && write_all(fd, report, n) &&
              (!regular || fsync(fd) == 0);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok || cannot_write(path, error, failure);
}

// Replace path whole by a temporary file in its folder, renamed over it
// once the report is on disk. old is the file replaced, open as old_fd, or
// nullptr for a new file. A folder the user may not write, holding a file
// the user may, gets the report in place, as the shell's > would write it.
bool replace(const char* path, const uint8_t* report, size_t n, const struct stat* old, int old_fd,
             Failure& failure)
{
    char temporary[PATH_MAX];
    const char* slash = strrchr(path, '/');
    int folder_length = slash == nullptr ? 1 : slash == path ? 1 : int(slash - path);
    const char* folder = slash == nullptr ? "." : path;
    if (snprintf(temporary, sizeof temporary, "%.*s/.jotprint-XXXXXX", folder_length, folder) >=
        int(sizeof temporary)) {
        if (old != nullptr)
            close(old_fd);
        return cannot_write(path, ENAMETOOLONG, failure);
    }
    int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0 && errno == EACCES && old != nullptr)
        return write_in_place(old_fd, path, *old, report, n, failure);
    if (old != nullptr)
        close(old_fd);
    if (fd < 0)
        return cannot_write(path, errno, failure);

    bool ok = write_all(fd, report, n);
    if (ok && old != nullptr && old->st_gid != getegid())
        (void)!fchown(fd, uid_t(-1), old->st_gid); // keep the group where the user may
    ok = ok && fchmod(fd, old != nullptr ? old->st_mode & 07777 : new_file_mode()) == 0;
    ok = ok && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary, path) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary);
        return cannot_write(path, error, failure);
    }
    return true;
}

// Write the report to the file path by the rules at the top of this file.
bool write_to_file(const char* path, const uint8_t* report, size_t n, const struct stat& note_file,
                   Failure& failure)
{
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return cannot_write(path, errno, failure);
        struct stat link {};
        if (lstat(path, &link) != 0)
            return replace(path, report, n, nullptr, -1, failure); // a new file
        // A symbolic link to a file yet to be made: made through it, as > does.
        fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0)
            return cannot_write(path, errno, failure);
    }

    struct stat status {};
    if (fstat(fd, &status) != 0) {
        int error = errno;
        close(fd);
        return cannot_write(path, error, failure);
    }
    if (same_file(status, note_file)) {
        close(fd);
        return failure.set("cannot write the report to %s: it is the note file", path);
    }
    if (int stream = stream_writing_to(status); stream >= 0) {
        close(fd);
        return write_to_stream(stream, path, report, n, failure);
    }
    struct stat link {};
    bool own_single_file = S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
                           status.st_nlink == 1 && lstat(path, &link) == 0 && S_ISREG(link.st_mode);
    if (own_single_file)
        return replace(path, report, n, &status, fd, failure);
    return write_in_place(fd, path, status, report, n, failure);
}

// Reap lp; false, with the failure set, unless it exited with status 0.
bool wait_for_lp(pid_t pid, Failure& failure)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return failure.set("cannot print the report: lost track of lp: %s", strerror(errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status))
        return failure.set("cannot print the report: lp exited with status %d%s",
                           WEXITSTATUS(status), LP_HINT);
    return failure.set("cannot print the report: lp was killed by signal %d%s", WTERMSIG(status),
                       LP_HINT);
}

// Print the report with lp -s [-d QUEUE] -t TITLE, reading it from a pipe.
// lp is asked to keep quiet (-s): standard output is the console, and a
// printed report leaves nothing on it but the opening line end.
bool print_with_lp(const Destination& destination, const uint8_t* report, size_t n,
                   Failure& failure)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return failure.set("cannot start lp: %s%s", strerror(errno), LP_HINT);

    const char* argv[7];
    int argc = 0;
    argv[argc++] = "lp";
    argv[argc++] = "-s";
    if (destination.queue != nullptr) {
        argv[argc++] = "-d";
        argv[argc++] = destination.queue;
    }
    argv[argc++] = "-t";
    argv[argc++] = destination.title;
    argv[argc] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, "lp", &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (error != 0) {
        close(ends[1]);
        return failure.set("cannot start lp: %s%s", strerror(error), LP_HINT);
    }

    // lp's own status says more than a broken pipe: it is looked at first.
    bool written = write_all(ends[1], report, n);
    int write_error = errno;
    bool closed = close(ends[1]) == 0;
    int close_error = errno;
    if (!wait_for_lp(pid, failure))
        return false;
    if (!written || !closed)
        return failure.set("cannot write the report to lp: %s%s",
                           strerror(!written ? write_error : close_error), LP_HINT);
    return true;
}

} // namespace

bool deliver(const Destination& destination, const uint8_t* report, size_t n,
             const struct stat& note_file, Failure& failure)
{
    if (destination.file == nullptr)
        return print_with_lp(destination, report, n, failure);
    if (strcmp(destination.file, "-") == 0) {
        // Closing standard output shows a failure that only the close reports.
        if (!write_to_stream(1, "standard output", report, n, failure))
            return false;
        return close(1) == 0 ||
               failure.set("cannot write the report to standard output: %s", strerror(errno));
    }
    return write_to_file(destination.file, report, n, note_file, failure);
}

} // namespace jot::posix
