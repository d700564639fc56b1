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

// A note file held whole in memory, read through the platforms' own
// windowed stream: past its end every read gives END_OF_FILE.
class MemoryFile final : public jot::ByteSource {
  public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    ~MemoryFile() = default;

    size_t read_at(uint64_t offset, uint8_t* to, size_t n) override
    {
        if (offset >= bytes_.size())
            return 0;
        size_t got = std::min(n, size_t(bytes_.size() - offset));
        std::memcpy(to, bytes_.data() + offset, got);
        return got;
    }
    bool read_failed() const override { return false; }

  private:
    std::string bytes_;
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
    Outcome outcome;

    jot::NoteStream* open_note_file(const char* name) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        file_ = std::make_unique<MemoryFile>(found->second);
        stream_ = std::make_unique<jot::WindowedStream>(*file_, window_, TEST_WINDOW);
        return stream_->open() ? stream_.get() : nullptr;
    }
    jot::Console& console() override { return *this; }
    jot::ByteSink& printer() override { return *this; }

    void write_line(const char* text) override { outcome.console += std::string(text) + "\n"; }
    void warn(const char* text) override
    {
        outcome.warnings += "jotprint: " + std::string(text) + "\n";
    }
    void overflow(uint8_t byte) override { outcome.report += char(byte); }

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

// Run the core on a command line, with note_file as the file "notes.jot",
// building the notes for the report or for data.
inline Outcome run(const std::vector<std::string>& args, const std::string& note_file,
                   jot::RunState* state_out = nullptr,
                   jot::NotesFor notes_for = jot::NotesFor::report)
{
    MemoryPlatform platform;
    platform.files["notes.jot"] = note_file;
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
