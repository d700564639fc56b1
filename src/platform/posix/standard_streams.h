// Standard input, output and error as jotprint found them.

#pragma once

#include <sys/stat.h>

namespace jot::posix {

// Descriptors 0 to 2. One that was closed at start is taken by a stand-in
// at once, so that no file opened later becomes a standard stream: an end
// of a pipe of its own, whose other end is closed, so that standard input
// reads as empty and no write to standard output or error succeeds; and no
// name but /dev/stdout and its kin leads to it, so that -o naming a closed
// stream is told apart from -o /dev/null.
class StandardStreams {
  public:
    // Take the descriptors that are closed.
    void hold();

    // Put a stand-in in place of a standard stream (fd 0, 1 or 2), as if it
    // had been closed at start: nothing jotprint writes reaches it.
    void shut(int fd);

    // The name of the stream whose stand-in the file of status is ("standard
    // input", "standard output" or "standard error"), or nullptr when it is
    // none.
    const char* closed_stream(const struct stat& status) const;

  private:
    struct stat stand_in_[3] = {};
    bool closed_[3] = {};
};

} // namespace jot::posix
