// The note file stream every platform uses.
//
// The core reads a note file at 16-bit offsets, and sometimes reads on far
// past them. A window of the file at a time is held; a seek inside it costs
// nothing, a seek elsewhere reads the window that holds the offset, and a
// read that runs off the end of a full window reads the next one. A window
// shorter than the buffer means the file ends inside it.

#include "platform/windowed_stream.h"

namespace jot {

void WindowedStream::seek_to(uint16_t offset)
{
    uint64_t at = offset & ~uint64_t(size_ - 1);
    if (!loaded_ || at != window_at_)
        load(at);
    size_t skip = size_t(offset - at);
    end_ = buffer_ + length_;
    next_ = skip < length_ ? buffer_ + skip : end_;
}

int WindowedStream::underflow()
{
    if (length_ == size_) // a full window: the file may go on in the next
        load(window_at_ + size_);
    if (next_ == end_) {
        if (!source_.read_failed())
            ++reads_past_end_; // past the end, not where a read failed
        return END_OF_FILE;
    }
    return *next_++;
}

// Read the window that starts at file offset at.
void WindowedStream::load(uint64_t at)
{
    loaded_ = true;
    window_at_ = at;
    length_ = source_.read_at(at, buffer_, size_);
    next_ = buffer_;
    end_ = buffer_ + length_;
    window_ = buffer_;
    end_of_window_ = end_;
}

} // namespace jot
