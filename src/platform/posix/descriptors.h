// The descriptors the host makes that POSIX makes in two steps.

#pragma once

namespace jot::posix {

// Make a pipe whose ends are close-on-exec; false with errno set.
bool make_pipe(int (&ends)[2]);

// Make a file of a unique name from path's template (ending in XXXXXX,
// replaced), close-on-exec; its descriptor, or -1 with errno set.
int make_unique_file(char* path);

} // namespace jot::posix
