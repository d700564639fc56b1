// The note file stream every platform uses.
//
// The core reads a note file at 16-bit offsets, and sometimes reads on far
// past them. A window of the file at a time is held; a seek inside it costs
// nothing, a seek elsewhere reads the window that holds the offset, and a
// read that runs off the end of a full window reads the next one. A window
// shorter than the buffer means the file ends inside it.
//
// A header reads on through 0x00 bytes, to the end of a file of zeros if
// need be. A run of them is scanned thirty-two bytes at a time, and when a
// window is zeros to its end the source is asked where the file's data goes
// on: the stream goes on there, in the window that holds it, so that a
// hole of a sparse file is never read. The last run that ran past a window
// is remembered, so that the next title that reads into it (the notes of
// one file often share one) goes on at its end at once.

#include "platform/windowed_stream.h"

namespace jot {

namespace {

// The eight bytes at p as one word.
uint64_t word_at(const uint8_t* p)
{
    uint64_t word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}

// The first byte from from on, before to, that is not 0x00; to when there is
// none. Thirty-two bytes are told at a time, four words ORed together, then
// eight, and the last few (or those of the word that is not zero) one by one.
const uint8_t* first_nonzero(const uint8_t* from, const uint8_t* to)
{
    for (size_t blocks = size_t(to - from) / 32; blocks > 0; --blocks) {
        if ((word_at(from) | word_at(from + 8) | word_at(from + 16) | word_at(from + 24)) != 0)
            break;
        from += 32;
    }
    while (to - from >= 8 && word_at(from) == 0)
        from += 8;
    while (from < to && *from == 0x00)
        ++from;
    return from;
}

} // namespace

void WindowedStream::skip_zeros()
{
    uint64_t start = window_at_ + uint64_t(next_ - buffer_);
    if (start >= zeros_from_ && start < zeros_to_)
        go_to(zeros_to_); // a run passed over before: its end is known
    next_ = first_nonzero(next_, end_);
    bool crossed = false;
    while (next_ == end_ && length_ == size_) {
        // Zeros to the end of a full window: go on where the data does.
        uint64_t from = window_at_ + size_;
        uint64_t data =
            from >= zeros_from_ && from < zeros_to_ ? zeros_to_ : source_.data_from(from);
        go_to(data > from ? data : from);
        next_ = first_nonzero(next_, end_);
        crossed = true;
    }
    if (crossed) { // remembered, for the next title that reads into it
        zeros_from_ = start;
        zeros_to_ = window_at_ + uint64_t(next_ - buffer_);
    }
}

// Go on at offset at, in the window that holds it, read unless it is held.
void WindowedStream::go_to(uint64_t at)
{
    uint64_t window_at = at & ~uint64_t(size_ - 1);
    if (window_ == nullptr || window_at != window_at_)
        load(window_at);
    size_t skip = size_t(at - window_at_);
    next_ = buffer_ + (skip < length_ ? skip : length_);
}

void WindowedStream::seek_to(uint16_t offset)
{
    go_to(offset);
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
    window_at_ = at;
    length_ = source_.read_at(at, buffer_, size_);
    next_ = buffer_;
    end_ = buffer_ + length_;
    window_ = buffer_;
    end_of_window_ = end_;
}

} // namespace jot
