// The note file on the host.
//
// The core asks for windows of the file at offsets. A file that can be
// positioned is read with pread, so a run over a note file of any size
// reads only the windows the core asks for; the holes of a sparse file,
// which read as zeros, are told to the stream that passes over zeros, so
// that it reads none of them. A pipe (or a terminal) cannot be read twice:
// it is read forward as far as the core asks and no further, its first
// 64 KiB kept in memory and the rest in an unlinked spool file in TMPDIR,
// made only when a read runs past them. The spool keeps the pipe's runs of
// zeros as holes, which take no room (a title of zeros reads on through
// them, however long), and holds at most SPOOL_LIMIT bytes besides: more
// than a run reads past the first 64 KiB of a note file, one whose
// reference digits run on past them aside. A failure to read the file or
// to keep what it gave is held; the run is then a failure, never a report
// made of bytes the file does not hold.

#include "platform/posix/note_input.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/failure.h"
#include "platform/posix/linux_calls.h"
#include "platform/posix/reads.h"
#include "platform/posix/signals.h"
#include "platform/posix/writes.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr size_t HEAD = 64 * 1024;

// What the spool holds that is not a hole, at the most: past the first
// 64 KiB, a run reads on only for a title (47 bytes that are not zeros,
// each perhaps in a block of the spool of its own), and so reads the
// window that holds its last byte whole, 64 KiB more. Room to spare
// beyond that, and no more, so that a pipe cannot fill the disk.
constexpr uint64_t SPOOL_LIMIT = 1024 * 1024;

// The spool's blocks: one that the pipe gave as zeros alone is a hole.
constexpr uint64_t SPOOL_BLOCK = 4096;

// Tell whether n bytes at p are all 0x00.
bool all_zeros(const uint8_t* p, size_t n)
{
    return n == 0 || (p[0] == 0x00 && memcmp(p, p + 1, n - 1) == 0);
}

// The folder for temporary files: TMPDIR, or /tmp.
const char* temporary_folder()
{
    const char* folder = getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

} // namespace

NoteInput::~NoteInput()
{
    if (fd_ >= 0)
        close(fd_);
    if (spool_fd_ >= 0)
        close(spool_fd_);
    free(head_);
}

bool NoteInput::open(const char* name)
{
    name_ = name;
    fd_ = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        return false;
    if (fstat(fd_, &status_) != 0 || S_ISDIR(status_.st_mode))
        return false;
    seekable_ = lseek(fd_, 0, SEEK_CUR) >= 0;
    if (!seekable_ && (head_ = static_cast<uint8_t*>(malloc(HEAD))) == nullptr)
        read_error_ = errno; // opened, but it cannot be read
    return true;
}

size_t NoteInput::read_at(uint64_t offset, uint8_t* to, size_t n)
{
    return seekable_ ? read_file(offset, to, n) : read_pipe(offset, to, n);
}

// A regular file is asked where its data goes on (lseek's SEEK_DATA, where
// the system has it), and where the hole after that data starts, so that
// a run of data costs two calls however many windows of zeros it holds,
// and so does each hole passed over.
uint64_t NoteInput::data_from(uint64_t offset)
{
#if JOTPRINT_LINUX_CALLS
    uint64_t size = uint64_t(status_.st_size);
    if (!S_ISREG(status_.st_mode) || offset >= size || (offset >= data_at_ && offset < hole_at_))
        return offset;
    off_t data = lseek(fd_, off_t(offset), SEEK_DATA);
    if (data < 0)
        return errno == ENXIO ? size : offset; // ENXIO: nothing but a hole to the end
    off_t hole = lseek(fd_, data, SEEK_HOLE);
    data_at_ = uint64_t(data);
    hole_at_ = hole > data ? uint64_t(hole) : data_at_;
    return data_at_;
#else
    return offset;
#endif
}

bool NoteInput::check(Failure& failure) const
{
    if (spool_full_)
        return failure.set("cannot keep the piped note file: past its first 64 KiB, it gives "
                           "more than %llu MiB that is not zeros",
                           (unsigned long long)(SPOOL_LIMIT >> 20));
    if (spool_error_ != 0)
        return failure.set("cannot keep the piped note file in %s: %s (TMPDIR names the folder)",
                           Shown(spool_folder_).text(), strerror(spool_error_));
    if (read_error_ != 0)
        return failure.set("cannot read %s: %s", Shown(name_).text(), strerror(read_error_));
    return true;
}

// Read up to n bytes at offset of a file that can be positioned. A regular
// file's size is known, so no read is spent on finding its end.
size_t NoteInput::read_file(uint64_t offset, uint8_t* to, size_t n)
{
    if (S_ISREG(status_.st_mode)) {
        uint64_t size = uint64_t(status_.st_size);
        n = offset >= size ? 0 : size - offset < n ? size_t(size - offset) : n;
    }
    if (read_error_ != 0 || offset > uint64_t(LLONG_MAX) - n)
        return 0; // past where a file can be read: its end
    ssize_t got = read_all(fd_, to, n, int64_t(offset));
    if (got < 0) {
        read_error_ = errno;
        return 0;
    }
    return size_t(got);
}

// Read up to n bytes at offset of a pipe, pulling it forward as far as
// needed, and no further; the spool's holes (and its end, where the pipe
// gave zeros last) read as zeros.
size_t NoteInput::read_pipe(uint64_t offset, uint8_t* to, size_t n)
{
    while (pulled_ < offset + n) {
        uint64_t wanted = offset + n - pulled_;
        if (!pull(to, wanted < n ? size_t(wanted) : n))
            break;
    }
    if (offset >= pulled_)
        return 0;
    size_t got = size_t(pulled_ - offset < n ? pulled_ - offset : n);

    // The part in memory, then the part in the spool.
    size_t from_head = offset < HEAD ? size_t(HEAD - offset < got ? HEAD - offset : got) : 0;
    if (from_head > 0)
        memcpy(to, head_ + offset, from_head);
    if (from_head == got)
        return got;
    ssize_t spooled =
        read_all(spool_fd_, to + from_head, got - from_head, int64_t(offset + from_head - HEAD));
    if (spooled < 0) {
        spool_error_ = errno;
        spool_folder_ = temporary_folder();
        return from_head;
    }
    memset(to + from_head + spooled, 0, got - from_head - size_t(spooled)); // zeros never given it
    return got;
}

// Read the next part of the pipe, at most n bytes, through scratch (n
// bytes long); false at its end or on a failure.
bool NoteInput::pull(uint8_t* scratch, size_t n)
{
    if (pipe_ended_ || spool_full_ || spool_error_ != 0 || read_error_ != 0)
        return false;
    bool to_head = pulled_ < HEAD;
    uint8_t* into = to_head ? head_ + pulled_ : scratch;
    size_t room = to_head ? size_t(HEAD - pulled_) : n;
    ssize_t got = read_all(fd_, into, room);
    if (got < 0)
        read_error_ = errno;
    if (got < ssize_t(room))
        pipe_ended_ = true;
    if (got <= 0)
        return false;
    if (!to_head && !keep(scratch, size_t(got)))
        return false;
    pulled_ += uint64_t(got);
    return true;
}

// Add n bytes past the head to the spool, making it first: each of its
// blocks that they give zeros alone is passed over, a hole; false on a
// failure, or when the spool would hold more than SPOOL_LIMIT bytes.
bool NoteInput::keep(const uint8_t* bytes, size_t n)
{
    spool_folder_ = temporary_folder();
    if (spool_fd_ < 0) {
        char name[PATH_MAX];
        if (snprintf(name, sizeof name, "%s/jotprint-XXXXXX", spool_folder_) >= int(sizeof name)) {
            spool_error_ = ENAMETOOLONG;
            return false;
        }
        SignalsHeld held; // made and unlinked as one step, never left behind
        spool_fd_ = make_unique_file(name);
        if (spool_fd_ < 0) {
            spool_error_ = errno;
            return false;
        }
        unlink(name);
    }
    uint64_t at = pulled_ - HEAD;
    for (size_t k = 0; k < n;) {
        size_t part = size_t(SPOOL_BLOCK - (at + k) % SPOOL_BLOCK);
        if (part > n - k)
            part = n - k;
        if (!all_zeros(bytes + k, part)) {
            if (spooled_ + part > SPOOL_LIMIT) {
                spool_full_ = true;
                return false;
            }
            if (!write_all(spool_fd_, bytes + k, part, int64_t(at + k))) {
                spool_error_ = errno;
                return false;
            }
            spooled_ += part;
        }
        k += part;
    }
    return true;
}

} // namespace jot::posix
