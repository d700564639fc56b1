// The core run in-process: the note file in memory, console and printer
// captured, so that any number of cases run in one test program.

#pragma once

#include "platform/windowed_stream.h"
#include "run/jotprint.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harness {

// A part of a file that its source tells as a hole: from `from` to `to`.
struct Hole {
    uint64_t from;
    uint64_t to;
};

// A note file held whole in memory, read through the platforms' own
// windowed stream: past its end every read gives END_OF_FILE. Its holes
// (which must hold zeros) are told to the stream as a sparse file's are,
// and the bytes read from inside them counted.
class MemoryFile final : public jot::ByteSource {
  public:
    explicit MemoryFile(std::string bytes, std::vector<Hole> holes = {})
        : bytes_(std::move(bytes)), holes_(std::move(holes))
    {
    }
    ~MemoryFile() = default;

    size_t read_at(uint64_t offset, uint8_t* to, size_t n) override
    {
        if (offset >= bytes_.size())
            return 0;
        size_t got = std::min(n, size_t(bytes_.size() - offset));
        std::memcpy(to, bytes_.data() + offset, got);
        for (const Hole& hole : holes_) {
            uint64_t from = std::max(offset, hole.from);
            uint64_t end = std::min(offset + got, hole.to);
            read_in_holes_ += end > from ? end - from : 0;
        }
        return got;
    }
    bool read_failed() const override { return false; }

    uint64_t data_from(uint64_t offset) override
    {
        for (const Hole& hole : holes_)
            if (offset >= hole.from && offset < hole.to)
                return hole.to;
        return offset;
    }

    // The bytes read so far from inside the holes.
    uint64_t read_in_holes() const { return read_in_holes_; }

  private:
    std::string bytes_;
    std::vector<Hole> holes_;
    uint64_t read_in_holes_ = 0;
};

// The windows the in-process tests read through: small, so that reads on
// past them cross from window to window as they do on every platform.
inline constexpr size_t TEST_WINDOW = 4096;

// What one run left behind.
struct Outcome {
    jot::Status status;
    std::string console;
    std::string warnings; // each as standard error shows it
    std::string report;
    uint16_t left_out = 0;
};

// A platform with named files in memory.
class MemoryPlatform final : public jot::Platform, jot::Console, jot::ByteSink {
  public:
    std::map<std::string, std::string> files;
    std::vector<Hole> holes; // in every file opened
    Outcome outcome;

    jot::NoteStream* open_note_file(const char* name) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        file_ = std::make_unique<MemoryFile>(found->second, holes);
        stream_ = std::make_unique<jot::WindowedStream>(*file_, window_, TEST_WINDOW);
        return stream_->open() ? stream_.get() : nullptr;
    }
    jot::Console& console() override { return *this; }
    jot::ByteSink& printer() override { return *this; }

    void write_line(const char* text) override { outcome.console += std::string(text) + "\n"; }
    void warn(const char* text) override
    {
        outcome.warnings += jot::WARNING_PREFIX + std::string(text) + "\n";
    }
    void overflow(uint8_t byte) override { outcome.report += char(byte); }

    // The bytes read from inside the holes of the file opened last.
    uint64_t read_in_holes() const { return file_ ? file_->read_in_holes() : 0; }

    // Run the core on argv, and keep what it left behind in outcome.
    void run(jot::RunState& state, const std::vector<const char*>& argv)
    {
        outcome.status = jot::run(state, int(argv.size()), argv.data(), *this);
        outcome.left_out = state.table.left_out;
    }

  private:
    std::unique_ptr<MemoryFile> file_;
    std::unique_ptr<jot::WindowedStream> stream_;
    uint8_t window_[TEST_WINDOW];
};

// Run the core on a command line, with note_file as the file name (by
// default "notes.jot"), building the notes for the report or for data.
inline Outcome run(const std::vector<std::string>& args, const std::string& note_file,
                   jot::RunState* state_out = nullptr,
                   jot::NotesFor notes_for = jot::NotesFor::report,
                   const std::string& name = "notes.jot")
{
    MemoryPlatform platform;
    platform.files[name] = note_file;
    std::vector<const char*> argv = {"jotprint"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    auto state = std::make_unique<jot::RunState>();
    state->notes_for = notes_for;
    platform.run(*state, argv);
    if (state_out != nullptr)
        *state_out = *state;
    return platform.outcome;
}

// Build one note from a file holding just it, and return its entry.
inline std::string entry_of(const std::string& note_file)
{
    jot::RunState state{};
    run({"notes.jot"}, note_file, &state);
    if (state.table.count < 1)
        return "";
    return std::string(reinterpret_cast<const char*>(state.table.entry(0)), jot::ENTRY_SIZE);
}

} // namespace harness
