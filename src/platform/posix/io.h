// Whole reads and writes on file descriptors, retried when interrupted.

#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace jotprint {

// Write all n bytes to fd; false with errno set on failure.
bool write_all(int fd, const void* data, size_t n);

// Read up to n bytes from fd at offset, or from its position when offset
// is negative, stopping early only at the end; -1 with errno on failure.
ssize_t read_up_to(int fd, void* buffer, size_t n, off_t offset);

} // namespace jotprint
