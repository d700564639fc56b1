// Whole writes on the host.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot::posix {

// Write all n bytes to fd, at offset at, or where fd stands when at is
// negative; false with errno set on failure.
bool write_all(int fd, const void* data, size_t n, int64_t at = -1);

// Write all n bytes to standard output or standard error (fd 1 or 2). A
// reader that has gone away ends the program at once, quietly, as it ends
// cat (unless SIGPIPE was ignored or blocked at start, when it is EPIPE as
// any other failure); any other failure gives false with errno set.
bool write_stream(int fd, const void* data, size_t n);

} // namespace jot::posix
