// The note file on a POSIX host: a buffered, read-only byte stream.

#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>

namespace jotprint {

class NoteFile final : public jot::NoteStream {
  public:
    NoteFile();
    ~NoteFile();
    NoteFile(const NoteFile&) = delete;
    NoteFile& operator=(const NoteFile&) = delete;

    // Open name and read its first window; false when it cannot be read as a file.
    bool open(const char* name);

  private:
    void seek_to(uint16_t offset) override;
    int underflow() override;

    void show(const uint8_t* window, size_t length, uint64_t at, size_t skip);
    bool load_tail(uint64_t at);
    size_t fetch(uint64_t at, uint8_t* buffer, size_t n);
    size_t fetch_unseekable(uint64_t at, uint8_t* buffer, size_t n);

    int fd_ = -1;
    bool seekable_ = true;
    uint64_t end_at_ = UINT64_MAX; // where the file ends, once known

    // Every positioned read falls in the first 64 KiB, kept whole in head_;
    // the reads that run on past it go through tail_.
    std::unique_ptr<uint8_t[]> head_;
    size_t head_length_ = 0;
    std::unique_ptr<uint8_t[]> tail_; // made when first needed
    uint64_t tail_at_ = 0;
    size_t tail_length_ = 0;

    // The window next_ and end_ point into, and its offset in the file.
    const uint8_t* window_ = nullptr;
    uint64_t window_at_ = 0;

    // A pipe cannot be read twice: what it gave past the head is kept in
    // an unlinked temporary file, so a later run can read it again.
    int spool_fd_ = -1;
    uint64_t pulled_ = 0;
};

} // namespace jotprint
