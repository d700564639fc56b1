// Whole reads on the host.

#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace jot::posix {

// Read n bytes from fd into to, from offset at, or from where fd stands
// when at is negative (a pipe): fewer only at its end. The bytes read, or
// -1 with errno set on a failure.
ssize_t read_all(int fd, void* to, size_t n, int64_t at = -1);

} // namespace jot::posix
