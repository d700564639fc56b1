// The platform of the DOS program: the note file, the console, the printer.

#pragma once

#include "platform/platform.h"

namespace jotprint_dos {

// The note file: windows of 16 KiB read through DOS into one buffer.
class NoteFile final : public jot::NoteStream {
  public:
    constexpr explicit NoteFile(uint8_t* buffer) : buffer_(buffer) {}

    // Open the file for reading; false when DOS cannot open it.
    bool open(const char* name);

  private:
    void seek_to(uint16_t offset) override;
    int underflow() override;
    void load(uint32_t at);

    uint8_t* buffer_;
    uint16_t handle_ = 0;
    bool loaded_ = false;
    uint32_t window_at_ = 0;
    uint16_t length_ = 0;
};

// The console: standard output in text mode, a line end is CR LF.
class Console final : public jot::Console {
  public:
    constexpr Console() = default;
    void write_line(const char* text) override;
    void notes_left_out(uint16_t count) override;
};

// The printer: each byte through DOS function 05h.
class Printer final : public jot::Printer {
  public:
    constexpr Printer() = default;

  private:
    void overflow(uint8_t byte) override;
};

// All three, for the run.
class Platform final : public jot::Platform {
  public:
    constexpr explicit Platform(uint8_t* buffer) : file_(buffer) {}
    jot::NoteStream* open_note_file(const char* name) override;
    jot::Console& console() override { return console_; }
    jot::Printer& printer() override { return printer_; }

  private:
    NoteFile file_;
    Console console_;
    Printer printer_;
};

inline constexpr uint16_t WINDOW = 16 * 1024;

} // namespace jotprint_dos
