// The note file on a POSIX host.
//
// The core reads the note file one byte at a time, mostly at offsets below
// 64 KiB (every offset it computes is 16-bit), sometimes reading on far past
// them. So the first 64 KiB are read once, in one call, when the file is
// opened, and kept; reads beyond them go through a second window of 64 KiB.
// Memory stays at two windows whatever the file's size. A file that cannot
// be positioned (a pipe) is read forward, and what it gave beyond the first
// window is kept in a temporary file so that it can be read again.

#include "platform/posix/note_file.h"

#include "platform/posix/io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace jotprint {

namespace {

constexpr size_t WINDOW = 64 * 1024;

static_assert(WINDOW > UINT16_MAX, "every 16-bit offset lies in the first window");

// Make an unlinked temporary file; -1 on failure.
int temporary_file()
{
    const char* folder = std::getenv("TMPDIR");
    std::string name =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/jotprint-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

} // namespace

NoteFile::NoteFile() : head_(new uint8_t[WINDOW]) {}

NoteFile::~NoteFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (spool_fd_ >= 0)
        ::close(spool_fd_);
}

// Open name and read its first window; false when it cannot be read as a file.
bool NoteFile::open(const char* name)
{
    fd_ = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        return false;
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode))
        return false;

    size_t wanted = WINDOW;
    if (S_ISREG(status.st_mode)) {
        end_at_ = uint64_t(status.st_size); // no read is needed to find the end
        if (end_at_ < WINDOW)
            wanted = size_t(end_at_);
    }
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;

    ssize_t got = read_up_to(fd_, head_.get(), wanted, seekable_ ? 0 : -1);
    if (got < 0)
        return false;
    head_length_ = size_t(got);
    pulled_ = head_length_;
    if (head_length_ < WINDOW)
        end_at_ = head_length_;
    show(head_.get(), head_length_, 0, 0);
    return true;
}

// Point next_ and end_ at the buffered bytes from offset on.
void NoteFile::seek_to(uint16_t offset)
{
    if (offset < head_length_)
        show(head_.get(), head_length_, 0, offset);
    else
        show(head_.get(), 0, offset, 0); // past the end: nothing buffered
}

// The window is used up: refill it and return its first byte, or END_OF_FILE.
int NoteFile::underflow()
{
    uint64_t at = window_at_ + uint64_t(end_ - window_);
    if (!load_tail(at))
        return jot::END_OF_FILE;
    return *next_++;
}

// Make the stream read from length bytes of window, at file offset at.
void NoteFile::show(const uint8_t* window, size_t length, uint64_t at, size_t skip)
{
    window_ = window;
    window_at_ = at;
    next_ = window + skip;
    end_ = window + length;
}

// Show the tail window from offset at; false when the file ends before it.
bool NoteFile::load_tail(uint64_t at)
{
    if (at >= end_at_) {
        show(head_.get(), 0, at, 0);
        return false;
    }
    if (!tail_)
        tail_.reset(new uint8_t[WINDOW]);
    if (at < tail_at_ || at >= tail_at_ + tail_length_) {
        tail_length_ = fetch(at, tail_.get(), WINDOW);
        tail_at_ = at;
        if (tail_length_ < WINDOW)
            end_at_ = at + tail_length_;
        if (tail_length_ == 0) {
            show(head_.get(), 0, at, 0);
            return false;
        }
    }
    show(tail_.get(), tail_length_, tail_at_, size_t(at - tail_at_));
    return true;
}

// Read up to n bytes at offset at; a read error counts as the end.
size_t NoteFile::fetch(uint64_t at, uint8_t* buffer, size_t n)
{
    if (!seekable_)
        return fetch_unseekable(at, buffer, n);
    if (at > uint64_t(LLONG_MAX))
        return 0;
    ssize_t got = read_up_to(fd_, buffer, n, off_t(at));
    return got < 0 ? 0 : size_t(got);
}

// Read up to n bytes at offset at of a pipe, through the spool.
size_t NoteFile::fetch_unseekable(uint64_t at, uint8_t* buffer, size_t n)
{
    if (spool_fd_ < 0 && (spool_fd_ = temporary_file()) < 0)
        return 0;
    while (pulled_ < at + n) {
        ssize_t got = read_up_to(fd_, buffer, n, -1);
        if (got <= 0 || !write_all(spool_fd_, buffer, size_t(got)))
            break;
        pulled_ += uint64_t(got);
    }
    if (at >= pulled_)
        return 0;
    ssize_t got = read_up_to(spool_fd_, buffer, n, off_t(at - head_length_));
    return got < 0 ? 0 : size_t(got);
}

} // namespace jotprint
