// Delivering the report, once it is whole in memory.
//
// What the destination is, and so the way the report goes there, is
// decided once, when it is opened; each way is one line of steps, and the
// only turns it takes lead further down, never back to its start:
//
//   printer    lp, reading the report from a pipe (lp.h).
//   stream     Standard output (-o -), after the console's opening line
//              end; or the file that standard output or standard error
//              already writes to (/dev/stdout, or its own name), after
//              what that holds.
//   new        Nothing stands at FILE's name: it is made whole, a temporary
//              file made as > makes one (0666 under the umask and the
//              folder's default ACL) linked into place once it holds the
//              report, replacing nothing. Where no temporary file can go
//              (an append-only folder, a folder whose name leaves no room
//              for its name), FILE is made new as > makes it and written.
//              A FILE that appeared meanwhile goes on as a late one.
//   late       A symbolic link that leads nowhere yet, or a FILE that
//              appeared while a new one was made: opened only now, with no
//              signal held (it may be a FIFO), and written in place; a file
//              a link made for a run that then failed is removed again.
//   replace    A regular file of the user's own, with one link, by that
//              name: a temporary file beside it is given FILE's group, mode,
//              extended attributes and flags, flushed to disk and renamed
//              over FILE, but only when it then carries all of them and
//              FILE is no mount point. Otherwise, and where it failed for
//              want of room, it goes on in place; where it failed in any
//              other way (an I/O error), the run fails with FILE as it was.
//   in place   Any other FILE (another user's, with more links, through a
//              link, a device, a FIFO, a terminal), so that its owner,
//              links, kind and attributes stay. A regular one only once its
//              room for the report is certain, so that a full disk fails
//              before a byte of the old text is written over: reserved,
//              and where a reservation promises nothing (a file system that
//              copies on write, or one that cannot reserve) the disk's free
//              room must hold the whole report beside the old text. Then it
//              is written from the start and cut to its length; a step that
//              fails after every byte of it is written is said as such.
//
// An existing FILE is opened as the shell's > opens it, O_CREAT and all, so
// that every check the kernel makes for > applies (permissions, links, the
// protections of sticky folders), but > would truncate it, and jotprint
// never does on opening; it is opened without waiting, and a FIFO with no
// reader yet is then opened again, to wait for one. The note file itself,
// by any name or link, is never written, nor a standard stream that was
// closed when jotprint started.
//
// The ending signals wait while a regular file is written, from the making
// of a temporary file to its renaming (signals.h), never while a file is
// opened that may make jotprint wait. What a replacing file carries is
// carried.h's.

#include "platform/posix/destination.h"

#include "platform/posix/carried.h"
#include "platform/posix/failure.h"
#include "platform/posix/linux_calls.h"
#include "platform/posix/lp.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if JOTPRINT_LINUX_CALLS
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace jot::posix {

namespace {

// How many names a temporary file is tried under before giving up.
constexpr int TEMPORARY_TRIES = 100;

#if JOTPRINT_LINUX_CALLS
// The file systems that copy on write (btrfs, bcachefs, ZFS), by the magic
// number fstatfs gives: room reserved for a file there promises nothing for
// writing over it, for each block written goes somewhere new while the old
// one is still held, and its own records take room at every step.
constexpr unsigned long COPY_ON_WRITE[] = {0x9123683EUL, 0xCA451A4EUL, 0x2FC12FC1UL};
#endif

// The room a file system that copies on write must have free beyond the
// report: what it says is free is not all free for the file, its records
// taking their share first.
constexpr uint64_t COPY_ON_WRITE_SPARE = uint64_t(16) << 20;

// Record a failure to write the report to name; always false.
bool cannot_write(const char* name, int error, Failure& failure)
{
    return failure.set("cannot write the report to %s: %s", Shown(name).text(), strerror(error));
}

// Record a failure that came after every byte of the report was written
// to name: what failed, as "could not be ..."; always false.
bool written_but(const char* name, const char* what, int error, Failure& failure)
{
    return failure.set("the report was written to %s but %s: %s", Shown(name).text(), what,
                       strerror(error));
}

// Tell whether two statuses are of one file: of one inode, or of one
// device, by whatever device file it is named.
bool same_file(const struct stat& a, const struct stat& b)
{
    bool devices =
        (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) || (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode));
    if (devices && a.st_rdev == b.st_rdev)
        return true;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Tell whether a file, of the status given, may be the note file, of status
// note: the same file, or a regular file of its inode number and size on
// another device, as an overlay shows a file of its lower folder. This is
// the one rule by which the note file is never written: not by -o FILE,
// nor through standard output or standard error.
bool may_be_note_file(const struct stat& file, const struct stat& note)
{
    if (same_file(file, note))
        return true;
    return S_ISREG(file.st_mode) && S_ISREG(note.st_mode) && file.st_ino == note.st_ino &&
           file.st_size == note.st_size;
}

// The report's bytes.
struct Bytes {
    const uint8_t* bytes;
    size_t size;
};

// Open path for writing as > opens it (O_CREAT, never truncating), without
// waiting: a FIFO that has no reader yet is opened again, waiting for one,
// as > waits, which is why no signal may be held here. The descriptor,
// waiting again on its writes, or -1 with errno set.
int open_as_shell_does(const char* path)
{
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path, FLAGS | O_NONBLOCK, 0666);
    if (fd < 0 && errno == ENXIO)
        fd = ::open(path, FLAGS, 0666);
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_NONBLOCK) != 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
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

// Put the folder of path in folder: "." for a name without a slash.
void folder_of(const char* path, char (&folder)[PATH_MAX])
{
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        snprintf(folder, sizeof folder, ".");
    else
        snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : int(slash - path), path);
}

// Make a temporary file .jotprint-XXXXXX in the folder of path, with mode
// under the umask (and the folder's default ACL); its descriptor, with
// its name in name, or -1 with errno set.
int make_temporary(const char* path, mode_t mode, char (&name)[PATH_MAX])
{
    char folder[PATH_MAX];
    folder_of(path, folder);
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        uint8_t random[6] = {};
#if JOTPRINT_LINUX_CALLS
        if (getentropy(random, sizeof random) != 0)
#endif
            for (size_t k = 0; k < sizeof random; ++k) // names told apart by O_EXCL, tried again
                random[k] = uint8_t(getpid() >> (k * 3) ^ attempt * 131 ^ k * 7);
        char suffix[sizeof random + 1];
        for (size_t k = 0; k < sizeof random; ++k)
            suffix[k] = LETTERS[random[k] % (sizeof LETTERS - 1)];
        suffix[sizeof random] = '\0';
        if (snprintf(name, sizeof name, "%s/.jotprint-%s", folder, suffix) >= int(sizeof name)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, mode);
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
#if JOTPRINT_LINUX_CALLS
    char folder[PATH_MAX];
    folder_of(path, folder);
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

// How a replacement ended: done; failed, FILE as it was; or not done, and
// FILE to be written in place instead.
enum class Replaced { yes, failed, in_place };

// Tell whether a failure is of room: no room on the disk, or in the quota.
bool out_of_room(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Tell whether a failure to carry what FILE had over to the temporary file
// is one of what it cannot take (a group the user is not in, a label the
// user may not set, an attribute its file system has no place for), rather
// than a failure of the disk; 0 is one the system left out quietly.
bool cannot_take(int error)
{
    return error == 0 || error == EPERM || error == EACCES || error == ENOTSUP ||
           error == EOPNOTSUPP || error == EINVAL || error == ERANGE || error == E2BIG;
}

// Replace FILE by a temporary file renamed over it once it holds the report
// and all FILE had; or say why it is written in place instead (a folder
// the user may not write or that keeps what is made in it, an attribute
// the temporary file cannot take, a mount point, no room for a second
// copy). A temporary file that fails otherwise (an I/O error) fails the
// run, FILE as it was. The signals wait from the temporary file's making
// to its renaming.
Replaced replace(const Target& file, Bytes report, Failure& failure)
{
    if (!within_size_limit(off_t(report.size)))
        return cannot_write(file.name, errno, failure), Replaced::failed;
    if (!folder_lets_go(file.path))
        return Replaced::in_place;
    SignalsHeld held;
    char temporary[PATH_MAX];
    int fd = make_temporary(file.path, 0600, temporary);
    if (fd < 0) {
        int error = errno;
        if (out_of_room(error) || error == EACCES || error == EPERM || error == EROFS ||
            error == ENAMETOOLONG)
            return Replaced::in_place;
        return cannot_write(file.name, error, failure), Replaced::failed;
    }
    bool written = write_all(fd, report.bytes, report.size) && fsync(fd) == 0;
    bool carried = written && carry(file.fd, file.status, fd);
    if (!carried || fsync(fd) != 0) {
        int error = errno;
        discard(fd, temporary);
        if (out_of_room(error) || (written && !carried && cannot_take(error)))
            return Replaced::in_place;
        return cannot_write(file.name, error, failure), Replaced::failed;
    }
    if (!close_checked(fd)) {
        int error = errno;
        unlink(temporary);
        return cannot_write(file.name, error, failure), Replaced::failed;
    }
    if (rename(temporary, file.path) != 0) {
        int error = errno;
        unlink(temporary);
        if (error == EBUSY || error == EXDEV) // FILE is a mount point of its own
            return Replaced::in_place;
        return cannot_write(file.name, error, failure), Replaced::failed;
    }
    return Replaced::yes;
}

// Tell whether the file open as fd may lie on a file system that copies on
// write: one that cannot be told (POSIX has no call that tells) is taken
// to be one, the surer side.
bool copies_on_write(int fd)
{
#if JOTPRINT_LINUX_CALLS
    struct statfs disk {};
    if (fstatfs(fd, &disk) != 0)
        return true;
    for (unsigned long kind : COPY_ON_WRITE)
        if ((unsigned long)(disk.f_type) == kind)
            return true;
    return false;
#else
    (void)fd;
    return true;
#endif
}

// Make certain that the report, n bytes, can be written over FILE, a
// regular file and open, without the disk filling up partway; false
// with errno set (ENOSPC: it cannot be made certain) otherwise. Its room is
// reserved (fallocate, keeping its size: posix_fallocate would grow it at
// once, and leave it grown when it fails). Where a reservation promises
// nothing (a file system that copies on write) or cannot be made, the
// disk's free room must hold the whole report beside the old text, and on
// a file system that copies on write some more; what was reserved is given
// back when that fails.
bool room_is_certain(const Target& file, size_t n)
{
    int fd = file.fd;
    const struct stat& status = file.status;
    bool reserved = false;
#if JOTPRINT_LINUX_CALLS
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(n)) == 0) {
        reserved = true;
    } else {
        int error = errno;
        if (out_of_room(error))
            (void)!ftruncate(fd, status.st_size); // gives back what was reserved past the end
        errno = error;
        if (error != EOPNOTSUPP && error != ENOSYS)
            return false;
    }
#endif
    bool copying = copies_on_write(fd);
    if (reserved && !copying)
        return true;
    struct statvfs disk {};
    if (fstatvfs(fd, &disk) != 0)
        return false;
    uint64_t room = uint64_t(disk.f_bavail) * uint64_t(disk.f_frsize);
    if (room >= uint64_t(n) + (copying ? COPY_ON_WRITE_SPARE : 0))
        return true;
    if (reserved)
        (void)!ftruncate(fd, status.st_size);
    errno = ENOSPC;
    return false;
}

// Write the report over FILE, open, in place, and close it: a regular one
// with the signals held, once its room is certain, then cut to the
// report's length and flushed; a step that fails after every byte of the
// report is written is said as such.
bool write_in_place(Target& file, Bytes report, Failure& failure)
{
    bool regular = S_ISREG(file.status.st_mode);
    SignalsHeld held(regular);
    bool ok;
    if (!regular)
        ok = write_all(file.fd, report.bytes, report.size) ||
             cannot_write(file.name, errno, failure);
    else if (!within_size_limit(off_t(report.size)) || !room_is_certain(file, report.size) ||
             !write_all(file.fd, report.bytes, report.size))
        ok = cannot_write(file.name, errno, failure);
    else if (uint64_t(file.status.st_size) > report.size &&
             ftruncate(file.fd, off_t(report.size)) != 0)
        ok = written_but(file.name, "the old text after it could not be cut off", errno, failure);
    else
        ok = fsync(file.fd) == 0 ||
             written_but(file.name, "could not be flushed to disk", errno, failure);
    int fd = file.fd;
    file.fd = -1;
    if (!close_checked(fd) && ok)
        return written_but(file.name, "could not be closed", errno, failure);
    return ok;
}

// Write the report on a standard stream, after what it holds; a regular
// file there is written with the signals held. Standard output is closed
// then, for a failure that only the close reports.
bool write_to_stream(const Target& stream, Bytes report, Failure& failure)
{
    struct stat status {};
    bool regular = fstat(stream.fd, &status) == 0 && S_ISREG(status.st_mode);
    {
        SignalsHeld held(regular);
        if (regular) {
            off_t at = (fcntl(stream.fd, F_GETFL) & O_APPEND) != 0 ? status.st_size
                                                                   : lseek(stream.fd, 0, SEEK_CUR);
            if (at >= 0 && !within_size_limit(off_t(at + off_t(report.size))))
                return cannot_write(stream.name, errno, failure);
        }
        if (!write_stream(stream.fd, report.bytes, report.size))
            return cannot_write(stream.name, errno, failure);
    }
    return stream.fd != 1 || close_checked(1) || cannot_write(stream.name, errno, failure);
}

// Link the finished temporary file into place as path, replacing nothing;
// false with errno set (EEXIST: path appeared meanwhile).
bool link_into_place(const char* temporary, const char* path)
{
#if JOTPRINT_LINUX_CALLS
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

// How the making of a new FILE ended: made; failed; or not made, for a
// FILE appeared at its name meanwhile.
enum class Made { yes, failed, appeared };

// Make FILE new, with the signals held: from a temporary file linked into
// place once it holds the report, replacing nothing; or, where no
// temporary file can be made, made as > makes it and written.
Made make_new(Target& file, Bytes report, Failure& failure)
{
    if (!within_size_limit(off_t(report.size)))
        return cannot_write(file.name, errno, failure), Made::failed;
    SignalsHeld held;
    char temporary[PATH_MAX];
    int fd = -1;
    if (folder_lets_go(file.path)) {
        fd = make_temporary(file.path, 0666, temporary);
        if (fd < 0 && errno != ENAMETOOLONG)
            return cannot_write(file.name, errno, failure), Made::failed;
    }
    if (fd < 0) {
        // A file made new is a regular one: made so, it cannot make jotprint wait.
        file.fd = ::open(file.path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                         0666);
        if (file.fd < 0 && errno == EEXIST)
            return Made::appeared;
        if (file.fd < 0 || fstat(file.fd, &file.status) != 0)
            return cannot_write(file.name, errno, failure), Made::failed;
        return write_in_place(file, report, failure) ? Made::yes : Made::failed;
    }
    if (!write_all(fd, report.bytes, report.size) || fsync(fd) != 0) {
        int error = errno;
        discard(fd, temporary);
        return cannot_write(file.name, error, failure), Made::failed;
    }
    bool placed = close_checked(fd) && link_into_place(temporary, file.path);
    int error = errno;
    if (placed)
        return Made::yes;
    unlink(temporary);
    if (error == EEXIST)
        return Made::appeared;
    return cannot_write(file.name, error, failure), Made::failed;
}

} // namespace

bool streams_spare_note_file(const char* name, StandardStreams& streams, Failure& failure)
{
    // A note file is one that can be written over: a regular file, or a disk.
    struct stat note {};
    if (stat(name, &note) != 0 || !(S_ISREG(note.st_mode) || S_ISBLK(note.st_mode)))
        return true;
    struct stat error {};
    if (fstat(2, &error) == 0 && may_be_note_file(error, note))
        streams.shut(2);
    struct stat output {};
    if (fstat(1, &output) == 0 && may_be_note_file(output, note))
        return failure.set("cannot write to standard output: it is the note file");
    return true;
}

bool names_standard_output(const char* file)
{
    if (strcmp(file, "-") == 0)
        return true;
    struct stat status {};
    return stat(file, &status) == 0 && stream_writing_to(status) == 1;
}

Output::~Output()
{
    if (file_.fd > 2)
        close(file_.fd);
}

bool Output::open(const Destination& destination, const StandardStreams& streams,
                  const struct stat& note_file, Failure& failure)
{
    destination_ = destination;
    streams_ = &streams;
    note_file_ = &note_file;
    Target& file = file_;
    if (destination.file == nullptr) {
        way_ = Way::printer;
        return true;
    }
    if (strcmp(destination.file, "-") == 0) {
        way_ = Way::stream;
        file.name = "standard output";
        file.fd = 1;
        return true;
    }
    file.path = file.name = destination.file;
    struct stat status {};
    if (stat(file.path, &status) != 0) {
        if (errno != ENOENT)
            return cannot_write(file.name, errno, failure);
        // Made by deliver(), directly or through a link that leads nowhere yet.
        struct stat link {};
        way_ = lstat(file.path, &link) == 0 ? Way::through_link : Way::new_file;
        return true;
    }
    // A standard stream is written as it is, not opened anew (a socket
    // cannot be).
    if (!allowed(status, failure))
        return false;
    if (int stream = stream_writing_to(status); stream >= 0) {
        way_ = Way::stream;
        file.fd = stream;
        return true;
    }
    if (!open_existing(failure))
        return false;
    if (int stream = stream_writing_to(file.status); stream >= 0) {
        close(file.fd);
        way_ = Way::stream;
        file.fd = stream;
        return true;
    }
    struct stat link {};
    bool own_single_file = S_ISREG(file.status.st_mode) && file.status.st_uid == geteuid() &&
                           file.status.st_nlink == 1 && lstat(file.path, &link) == 0 &&
                           S_ISREG(link.st_mode) && same_file(link, file.status);
    way_ = own_single_file ? Way::replace : Way::in_place;
    return true;
}

bool Output::is_terminal() const
{
    return (way_ == Way::stream || way_ == Way::in_place) && isatty(file_.fd) == 1;
}

bool Output::deliver(const uint8_t* bytes, size_t n, Failure& failure)
{
    Bytes report{bytes, n};
    Target& file = file_;
    switch (way_) {
    case Way::printer:
        return print_with_lp(destination_, bytes, n, failure);
    case Way::stream:
        return write_to_stream(file, report, failure);
    case Way::new_file:
        switch (make_new(file, report, failure)) {
        case Made::yes:
            return true;
        case Made::failed:
            return false;
        case Made::appeared:
            break;
        }
        [[fallthrough]];
    case Way::through_link:
        if (!open_existing(failure))
            return false;
        if (write_in_place(file, report, failure))
            return true;
        if (way_ == Way::through_link)
            remove_made_through_link();
        return false;
    case Way::replace:
        switch (replace(file, report, failure)) {
        case Replaced::yes:
            return true;
        case Replaced::failed:
            return false;
        case Replaced::in_place:
            break;
        }
        [[fallthrough]];
    case Way::in_place:
        break;
    }
    return write_in_place(file, report, failure);
}

// Tell whether FILE, of the status given, may be written: never the note
// file, nor the stand-in of a closed standard stream; false with the
// failure set.
bool Output::allowed(const struct stat& status, Failure& failure) const
{
    if (may_be_note_file(status, *note_file_))
        return failure.set("cannot write the report to %s: it is the note file",
                           Shown(file_.name).text());
    if (const char* closed = streams_->closed_stream(status))
        return failure.set("cannot write the report to %s: %s was closed when jotprint started",
                           Shown(file_.name).text(), closed);
    return true;
}

// Open FILE, which stands at its name, as > opens it, and take its status;
// false with the failure set when it cannot be, or may not be written. No
// signal is held: it may be a FIFO, which waits for a reader.
bool Output::open_existing(Failure& failure)
{
    Target& file = file_;
    file.fd = open_as_shell_does(file.path);
    if (file.fd < 0 || fstat(file.fd, &file.status) != 0)
        return cannot_write(file.name, errno, failure);
    return allowed(file.status, failure);
}

// Remove the file that a link (or a chain of them) leading nowhere had
// made to be written, where it is still the one made and still empty.
void Output::remove_made_through_link() const
{
    char path[PATH_MAX];
    struct stat made {};
    if (realpath(file_.path, path) != nullptr && lstat(path, &made) == 0 &&
        same_file(made, file_.status) && made.st_size == 0)
        unlink(path);
}

} // namespace jot::posix
