// The platform interfaces: the only way the core reaches the world.
//
// A platform supplies a buffered note file stream (most simply a
// WindowedStream over a ByteSource of its own), the console and the
// printer, which is a ByteSink, as is every other place bytes are written
// to. The core never closes the stream and never frees anything; the
// platform releases it all when the program ends. The interfaces have
// protected, non-virtual destructors: the core never deletes through them,
// so it needs no operator delete.

#pragma once

#include "run/jotprint.h"

#include <stddef.h>
#include <stdint.h>

namespace jot {

// The value get() returns past the end of the file.
inline constexpr int END_OF_FILE = -1;

// A note file open for binary reading, read one byte at a time.
//
// The platform keeps a window of the file in a buffer and points next/end
// at what is left of it, so that get() costs a compare and a load; it is
// asked for more only when the window runs out.
class NoteStream {
  public:
    // Set the position to an absolute offset from the start of the file.
    // An offset in the window held costs a compare; the platform is asked
    // only for others.
    void seek(uint16_t offset)
    {
        if (offset >= window_at_ && offset - window_at_ < uint64_t(end_of_window_ - window_)) {
            next_ = window_ + (offset - window_at_);
            end_ = end_of_window_;
        } else {
            seek_to(offset);
        }
    }

    // Read the byte at the position and advance, or END_OF_FILE.
    int get() { return next_ != end_ ? *next_++ : underflow(); }

    // Read n bytes from the position on; past the end each byte is 0xFF.
    void read(uint8_t* to, size_t n)
    {
        if (n == 0)
            return;
        if (size_t(end_ - next_) >= n) {
            __builtin_memcpy(to, next_, n);
            next_ += n;
            return;
        }
        for (size_t k = 0; k < n; ++k)
            to[k] = uint8_t(get());
    }

    // How many reads asked for a byte past the end of the file, each of
    // which gave END_OF_FILE (the same offset read twice counts twice).
    uint32_t reads_past_end() const { return reads_past_end_; }

    // The bytes buffered from the position on, n of them, for a reader that
    // takes them in runs; skip(k) then passes over k of them.
    const uint8_t* buffered(size_t& n) const
    {
        n = size_t(end_ - next_);
        return next_;
    }
    void skip(size_t k) { next_ += k; }

    // Pass over the 0x00 bytes from the position on: the position is then at
    // a byte that is not 0x00, or at the end of the file.
    virtual void skip_zeros() = 0;

  protected:
    ~NoteStream() = default;

    // Point next_ and end_ at the buffered bytes from offset on.
    virtual void seek_to(uint16_t offset) = 0;

    // The window is used up: refill it and return its first byte, or
    // END_OF_FILE (counting it in reads_past_end_).
    virtual int underflow() = 0;

    uint32_t reads_past_end_ = 0;

    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;

    // The window held: its bytes, and its offset in the file; set by the
    // platform, for seek() to stay in it.
    const uint8_t* window_ = nullptr;
    const uint8_t* end_of_window_ = nullptr;
    uint64_t window_at_ = 0;
};

// What starts each line jotprint writes on standard error, on every
// platform: its failures, as "jotprint: what: why", and its warnings, as
// "jotprint: warning: what".
inline constexpr char MESSAGE_PREFIX[] = "jotprint: ";
inline constexpr char WARNING_PREFIX[] = "jotprint: warning: ";

// The console: the standard output stream in text mode for the run's
// messages, and standard error for its warnings.
class Console {
  public:
    // Write text, then a line end, on standard output.
    virtual void write_line(const char* text) = 0;

    // Write WARNING_PREFIX, text and a line end where the platform shows
    // warnings (standard error), never on standard output.
    virtual void warn(const char* text) = 0;

  protected:
    ~Console() = default;
};

// Where bytes are written: the standard printer device, and every buffer
// and stream a platform or a device writes to.
//
// A sink that gathers bytes into blocks points next_ and end_ at the room
// left in its block, so that put() costs a compare and a store; one that
// writes every byte at once leaves them null.
class ByteSink {
  public:
    // Write one byte.
    void put(uint8_t byte)
    {
        if (next_ != end_)
            *next_++ = byte;
        else
            overflow(byte);
    }

    // Write text, which is ASCII, as it is.
    void write_text(const char* text)
    {
        write(reinterpret_cast<const uint8_t*>(text), text_length(text));
    }

    // Write n bytes.
    void write(const uint8_t* bytes, size_t n)
    {
        if (n == 0)
            return; // an empty line of a body: nothing to copy, and next_ may be null
        if (size_t(end_ - next_) >= n) {
            __builtin_memcpy(next_, bytes, n);
            next_ += n;
        } else {
            write_past_room(bytes, n);
        }
    }

  protected:
    ~ByteSink() = default;

    // There is no room left: write byte, and make room if there is a block.
    virtual void overflow(uint8_t byte) = 0;

    // Write n bytes, more than the room left: what fits is copied whole, and
    // the byte after it goes to overflow(), which may make more room.
    __attribute__((noinline)) void write_past_room(const uint8_t* bytes, size_t n)
    {
        while (n > 0) {
            size_t room = size_t(end_ - next_);
            size_t k = room < n ? room : n;
            if (k > 0)
                __builtin_memcpy(next_, bytes, k);
            next_ += k;
            bytes += k;
            n -= k;
            if (n > 0) {
                overflow(*bytes++);
                --n;
            }
        }
    }

    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
};

// A file that can be read at any offset: all a platform must give for the
// note file, when a WindowedStream buffers it.
class ByteSource {
  public:
    // Read up to n bytes at offset into to; fewer only at the end of the
    // file, or where a read fails.
    virtual size_t read_at(uint64_t offset, uint8_t* to, size_t n) = 0;

    // Tell whether a read has failed, so that what was read is not what
    // the file holds.
    virtual bool read_failed() const = 0;

    // Where the file's data goes on from offset: the first offset at or
    // after it that may hold a byte other than 0x00 (the end of the file,
    // when none does). Every byte before it reads as 0x00, so a stream
    // passing over zeros may go on there at once. A source that cannot tell
    // says offset itself.
    virtual uint64_t data_from(uint64_t offset) { return offset; }

  protected:
    ~ByteSource() = default;
};

// What a run is given to work with.
class Platform {
  public:
    // Open a file for binary reading; nullptr when it cannot be read.
    virtual NoteStream* open_note_file(const char* name) = 0;

    virtual Console& console() = 0;
    virtual ByteSink& printer() = 0;

  protected:
    ~Platform() = default;
};

} // namespace jot
