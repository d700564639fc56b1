// The note file on the host, read at any offset.

#pragma once

#include "platform/platform.h"

#include <sys/stat.h>

namespace jot::posix {

class Failure;

// The note file as the windowed stream reads it. A file that can be
// positioned is read where asked; a pipe is read forward once, and what it
// gave is kept (the first 64 KiB in memory, the rest in an unlinked file in
// TMPDIR, its runs of zeros as holes) so that it can be read again.
class NoteInput final : public ByteSource {
  public:
    NoteInput() = default;
    NoteInput(const NoteInput&) = delete;
    NoteInput& operator=(const NoteInput&) = delete;
    ~NoteInput();

    // Open name for reading; false when it cannot be opened, or is a folder.
    // One that opens but cannot be read fails its first read.
    bool open(const char* name);

    size_t read_at(uint64_t offset, uint8_t* to, size_t n) override;
    bool read_failed() const override
    {
        return read_error_ != 0 || spool_error_ != 0 || spool_full_;
    }
    uint64_t data_from(uint64_t offset) override;

    // Set the failure and give false when a read failed, or what was read
    // could not be kept: the run then saw bytes the file does not hold.
    bool check(Failure& failure) const;

    // The open file's status (st_dev and st_ino tell it from any other).
    const struct stat& status() const { return status_; }

  private:
    size_t read_file(uint64_t offset, uint8_t* to, size_t n);
    size_t read_pipe(uint64_t offset, uint8_t* to, size_t n);
    bool pull(uint8_t* scratch, size_t n);
    bool keep(const uint8_t* bytes, size_t n);

    const char* name_ = nullptr;
    int fd_ = -1;
    struct stat status_ {};
    bool seekable_ = true;
    int read_error_ = 0; // errno of a failed read of the file

    // A regular file: the part of it last found to be data, which goes on
    // from data_at_ to the hole at hole_at_ (or the end).
    uint64_t data_at_ = 0;
    uint64_t hole_at_ = 0;

    // A pipe: what it gave so far, the first HEAD bytes in head_ and the
    // rest in the spool file.
    uint8_t* head_ = nullptr;
    uint64_t pulled_ = 0;
    bool pipe_ended_ = false;
    int spool_fd_ = -1;
    uint64_t spooled_ = 0; // bytes written to the spool, its holes aside
    bool spool_full_ = false;
    int spool_error_ = 0; // errno of a failure to make or write the spool
    const char* spool_folder_ = nullptr;
};

} // namespace jot::posix
