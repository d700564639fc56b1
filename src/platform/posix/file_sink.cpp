// The report in a file.
//
// A regular file is replaced whole or not at all: the report is written to
// a temporary file in the same folder, given the old file's permissions (or
// those a new file would get), and renamed over it when complete. A symbolic
// link is followed, so the file it names is replaced and the link stays.
// Anything else (a device such as /dev/null, a FIFO) is written directly.

#include "platform/posix/file_sink.h"

#include "platform/posix/fail.h"
#include "platform/posix/io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jotprint {

namespace {

// The folder part of a path, "." when it has none.
std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly made file gets under the process's umask.
mode_t new_file_mode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

FileSink::FileSink(std::string path) : path_(std::move(path)) {}

FileSink::~FileSink()
{
    discard();
}

// Write a block of the report, opening the file first; false on failure.
bool FileSink::write(const uint8_t* data, size_t n)
{
    if (fd_ < 0 && !open())
        return false;
    return write_all(fd_, data, n) || fail_to_write(errno);
}

// Close the file and put a temporary file in place; false on failure.
bool FileSink::close()
{
    if (fd_ < 0 || !what().empty()) {
        discard();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    bool ok = temporary_.empty() || ::fchmod(fd, mode_) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && !temporary_.empty())
        ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
        fail_to_write(errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

// Open the destination: a temporary file beside a regular file, else directly.
bool FileSink::open()
{
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode)) {
            char* real = ::realpath(path_.c_str(), nullptr);
            if (real == nullptr)
                return fail_to_write(errno);
            std::string target = real;
            std::free(real);
            return open_temporary(target, status.st_mode & 07777);
        }
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } else if (errno != ENOENT) {
        return fail_to_write(errno);
    } else if (::lstat(path_.c_str(), &status) == 0) {
        // A link to a file yet to be made: make it through the link.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } else {
        return open_temporary(path_, new_file_mode());
    }
    return fd_ >= 0 || fail_to_write(errno);
}

// Open a temporary file in target's folder, to be renamed over it.
bool FileSink::open_temporary(const std::string& target, mode_t mode)
{
    std::string name = folder_of(target) + "/.jotprint-XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0)
        return fail_to_write(errno);
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    target_ = target;
    temporary_ = name;
    mode_ = mode;
    return true;
}

// Record that the report could not be written to the file; always false.
bool FileSink::fail_to_write(int error)
{
    return fail("cannot write the report to " + path_, reason(error));
}

// Close and remove an unfinished temporary file.
void FileSink::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace jotprint
