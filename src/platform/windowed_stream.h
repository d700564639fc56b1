// The note file stream every platform uses: one window over a ByteSource.

#pragma once

#include "platform/platform.h"

namespace jot {

// A NoteStream that buffers one window of the file at a time. Windows start
// at multiples of their size, which is a power of two; a read that runs off
// a full window goes on in the next one.
class WindowedStream final : public NoteStream {
  public:
    // Read source through buffer, size bytes long (a power of two).
    constexpr WindowedStream(ByteSource& source, uint8_t* buffer, size_t size)
        : source_(source), buffer_(buffer), size_(size)
    {
    }

    // Read the first window of the file the source has just opened; false
    // when it cannot be read, for a file that cannot be read does not
    // exist, as far as a run can tell.
    bool open()
    {
        reads_past_end_ = 0;
        zeros_from_ = zeros_to_ = 0;
        next_ = end_ = window_ = end_of_window_ = nullptr; // no window held
        window_at_ = 0;
        seek(0);
        return !source_.read_failed();
    }

    void skip_zeros() override;

  private:
    void seek_to(uint16_t offset) override;
    int underflow() override;
    void load(uint64_t at);
    void go_to(uint64_t at);

    ByteSource& source_;
    uint8_t* buffer_;
    size_t size_;
    size_t length_ = 0; // bytes in the window; below size_ when the file ends in it

    // The last run of zeros passed over that ran past a window: from, to the
    // first byte after it (or the file's end).
    uint64_t zeros_from_ = 0;
    uint64_t zeros_to_ = 0;
};

} // namespace jot
