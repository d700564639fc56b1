// The core run in-process: the note file in memory, console and printer
// captured, so that any number of cases run in one test program.

#pragma once

#include "platform/platform.h"
#include "run/jotprint.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace harness {

// A note file held whole in memory; past its end every read gives END_OF_FILE.
class MemoryStream final : public jot::NoteStream {
  public:
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) { seek_to(0); }
    ~MemoryStream() = default;

  private:
    void seek_to(uint16_t offset) override
    {
        auto* base = reinterpret_cast<const uint8_t*>(bytes_.data());
        end_ = base + bytes_.size();
        next_ = offset < bytes_.size() ? base + offset : end_;
    }
    int underflow() override { return jot::END_OF_FILE; }

    std::string bytes_;
};

// What one run left behind.
struct Outcome {
    jot::Status status;
    std::string console;
    std::string report;
    uint16_t left_out = 0;
};

// A platform with named files in memory.
class MemoryPlatform final : public jot::Platform, jot::Console, jot::Printer {
  public:
    std::map<std::string, std::string> files;
    Outcome outcome;

    jot::NoteStream* open_note_file(const char* name) override
    {
        auto found = files.find(name);
        if (found == files.end())
            return nullptr;
        stream_ = std::make_unique<MemoryStream>(found->second);
        return stream_.get();
    }
    jot::Console& console() override { return *this; }
    jot::Printer& printer() override { return *this; }

    void write_line(const char* text) override { outcome.console += std::string(text) + "\n"; }
    void notes_left_out(uint16_t count) override { outcome.left_out = count; }
    void overflow(uint8_t byte) override { outcome.report += char(byte); }

  private:
    std::unique_ptr<MemoryStream> stream_;
};

// Run the core on a command line, with note_file as the file "notes.jot".
inline Outcome run(const std::vector<std::string>& args, const std::string& note_file,
                   jot::RunState* state_out = nullptr)
{
    MemoryPlatform platform;
    platform.files["notes.jot"] = note_file;
    std::vector<const char*> argv = {"jotprint"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    auto state = std::make_unique<jot::RunState>();
    platform.outcome.status = jot::run(*state, int(argv.size()), argv.data(), platform);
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
    return std::string(reinterpret_cast<const char*>(state.table.slot[0]), jot::ENTRY_SIZE);
}

} // namespace harness
