// What the host program says: the failure it carries to the one exit
// point, its warnings, and names shown safely in both.
//
// The host program uses the C library alone: no C++ runtime, no
// exceptions, so that it starts as fast as the smallest tools.

#pragma once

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
    explicit operator bool() const { return made_ != nullptr || out_of_memory_; }

    // What went wrong, as "what: why"; "" when nothing did.
    const char* text() const
    {
        return made_ != nullptr ? made_ : out_of_memory_ ? "out of memory" : "";
    }

    // Write "jotprint: what: why" (MESSAGE_PREFIX, then the failure) on
    // standard error, if a failure is held.
    void say() const;

  private:
    char* made_ = nullptr;       // the words, as set() made them
    bool out_of_memory_ = false; // a failure whose words could not be made
};

// A name or other text from the user as a message shows it: as ls -b
// shows a name, every byte that could act on a terminal or turn the line
// around (C0 and C1 controls, DEL, format characters such as the
// bidirectional controls, bytes that are not UTF-8) as a backslash and
// three octal digits, a backslash doubled, and printable UTF-8 as it is.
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

// Write a warning, "jotprint: warning: " and the text that printf would
// format, on standard error.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace jot::posix
