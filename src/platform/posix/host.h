// What every part of the host program shares: the failure it carries to
// the one exit point, and whole writes.
//
// The host program uses the C library alone: no C++ runtime, no
// exceptions, so that it starts as fast as the smallest tools.

#pragma once

#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace jot::posix {

// What went wrong, as "what: why", carried to the exit and said there once.
class Failure {
  public:
    Failure() = default;
    Failure(const Failure&) = delete;
    Failure& operator=(const Failure&) = delete;
    ~Failure();

    // Record the failure that printf would format, unless one is held; false.
    bool set(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Tell whether a failure is held.
    explicit operator bool() const { return text_ != nullptr; }

    // Write "jotprint: what: why" on standard error, if a failure is held.
    void say() const;

  private:
    char* text_ = nullptr;
};

// Bytes gathered in one block of memory, grown as needed: the report, and
// what a device makes of it.
class ByteBuffer final : public Printer {
  public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    const uint8_t* bytes() const { return start_; }
    size_t size() const { return size_t(next_ - start_); }

    // Tell whether memory ran out before all the bytes were held.
    bool out_of_memory() const { return out_of_memory_; }

  private:
    void overflow(uint8_t byte) override;

    uint8_t* start_ = nullptr;
    bool out_of_memory_ = false;
};

// A name or other text from the user as a message shows it: as ls -b
// shows a name, every byte that could act on a terminal (C0 and C1
// controls, DEL, bytes that are not UTF-8) as a backslash and three octal
// digits, a backslash doubled, and printable UTF-8 as it is.
class Shown {
  public:
    explicit Shown(const char* text);
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ~Shown();

    const char* text() const { return text_ != nullptr ? text_ : "(out of memory)"; }

  private:
    char* text_ = nullptr;
};

// Tell whether two statuses are of one file.
inline bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Write "jotprint: " and the text that printf would format on standard error.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Write all n bytes to fd; false with errno set on failure.
bool write_all(int fd, const void* data, size_t n);

// Write all n bytes to standard output or standard error (fd 1 or 2). A
// reader that has gone away ends the program at once, quietly, as it ends
// cat; any other failure gives false with errno set.
bool write_stream(int fd, const void* data, size_t n);

} // namespace jot::posix
