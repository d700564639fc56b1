// The platform of the DOS program: the note file, the console, the printer.

#pragma once

#include "platform/windowed_stream.h"
#include "run/jotprint.h"

namespace jot::dos {

// Windows of the note file, read through DOS into one buffer.
inline constexpr uint16_t WINDOW = 16 * 1024;

// The note file, read at offsets through DOS.
class DosFile final : public ByteSource {
  public:
    constexpr DosFile() = default;

    // Open the file for reading; false when DOS cannot open it.
    bool open(const char* name);

    size_t read_at(uint64_t offset, uint8_t* to, size_t n) override;
    bool read_failed() const override { return failed_; }

  private:
    uint16_t handle_ = 0;
    bool failed_ = false;
};

// The console: standard output in text mode, a line end is CR LF;
// warnings on standard error.
class DosConsole final : public Console {
  public:
    constexpr DosConsole() = default;
    void write_line(const char* text) override;
    void warn(const char* text) override;
};

// The printer: each byte through DOS function 05h.
class DosPrinter final : public ByteSink {
  public:
    constexpr DosPrinter() = default;

  private:
    void overflow(uint8_t byte) override;
};

// All three, for the run.
class DosPlatform final : public Platform {
  public:
    constexpr explicit DosPlatform(uint8_t* buffer) : stream_(file_, buffer, WINDOW) {}
    NoteStream* open_note_file(const char* name) override;
    Console& console() override { return console_; }
    ByteSink& printer() override { return printer_; }

    // The status of a run of the note file name: a printed run of a file
    // that DOS failed to read (its critical error answered with Fail) is a
    // failure, said on standard error, for its report holds what was not read.
    Status checked(Status status, const char* name);

  private:
    DosFile file_;
    WindowedStream stream_;
    DosConsole console_;
    DosPrinter printer_;
};

} // namespace jot::dos
