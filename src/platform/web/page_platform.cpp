// The platform of the browser version: the core, the paper and the
// devices compiled to WebAssembly, with no C library, run by the page's
// worker.
//
// The worker writes the note file's name (and the selection argument, if
// any) into the areas it is given, and calls jot_run with the code page
// the text and the notes as data are shown in. The module reads the
// file through its one import, read_at, which the worker serves from the
// File by slices (FileReaderSync), a window at a time, so that a very large
// file is never read whole. The run's console lines, its warnings, its raw
// report and the report's utf8 text (the paper's lines, which the page
// shows as sheets) are left in buffers for the worker to take. A second
// run of the same file builds the notes for data, quietly (its console is
// the first's), and leaves them as json, csv and markdown beside the rest,
// for the page's saves.

#include "devices/render.h"
#include "platform/windowed_stream.h"
#include "run/jotprint.h"

// Read up to n bytes at offset of the note file; the count, or -1 when the
// file can no longer be read.
extern "C" __attribute__((import_module("env"), import_name("read_at"))) int
read_at(double offset, uint8_t* to, int n);

namespace jot::web {

namespace {

constexpr size_t WINDOW = 64 * 1024;
constexpr size_t NAME_ROOM = 4096;
constexpr size_t KIND_ROOM = 256;
constexpr size_t REPORT_ROOM = 512 * 1024; // room for the longest report
constexpr size_t TEXT_ROOM = 1024 * 1024;  // its text, three bytes a cell at most
constexpr size_t NOTES_ROOM = 128 * 1024;  // the notes as data: at most 51 of 2 KiB
constexpr size_t CONSOLE_ROOM = 256;
constexpr size_t WARNING_ROOM = 1024;

// Bytes gathered in a fixed block, each made room enough for what a run
// can write there; what would not fit is left out.
class Block final : public ByteSink {
  public:
    constexpr Block(uint8_t* start, size_t room) : start_(start)
    {
        next_ = start;
        end_ = start + room;
    }
    void clear() { next_ = start_; }
    const uint8_t* bytes() const { return start_; }
    size_t size() const { return size_t(next_ - start_); }

  private:
    void overflow(uint8_t) override {}

    uint8_t* start_;
};

// The note file, read through the page.
class PageFile final : public ByteSource {
  public:
    constexpr PageFile() = default;
    size_t read_at(uint64_t offset, uint8_t* to, size_t n) override
    {
        int got = ::read_at(double(offset), to, int(n));
        if (got < 0) {
            failed_ = true;
            return 0;
        }
        return size_t(got);
    }
    bool read_failed() const override { return failed_; }
    void reset() { failed_ = false; }

  private:
    bool failed_ = false;
};

// The console: its lines, and its warnings as standard error has them,
// gathered apart, each ended by LF.
class PageConsole final : public Console {
  public:
    constexpr PageConsole(Block& lines, Block& warnings) : lines_(lines), warnings_(warnings) {}
    void write_line(const char* text) override
    {
        lines_.write_text(text);
        lines_.put('\n');
    }
    void warn(const char* text) override
    {
        warnings_.write_text(WARNING_PREFIX);
        warnings_.write_text(text);
        warnings_.put('\n');
    }

  private:
    Block& lines_;
    Block& warnings_;
};

// The devices that show the notes as data, in the order jot_notes numbers them.
constexpr jot::Device NOTES_DEVICES[] = {jot::Device::json, jot::Device::csv,
                                         jot::Device::markdown};
constexpr int NOTES_DEVICE_COUNT = sizeof NOTES_DEVICES / sizeof NOTES_DEVICES[0];

// A console that says nothing: the quiet run's.
class QuietConsole final : public Console {
  public:
    void write_line(const char*) override {}
    void warn(const char*) override {}
};

uint8_t window[WINDOW];
uint8_t report_bytes[REPORT_ROOM];
uint8_t text_bytes[TEXT_ROOM];
uint8_t notes_bytes[NOTES_DEVICE_COUNT][NOTES_ROOM];
uint8_t console_bytes[CONSOLE_ROOM];
uint8_t warning_bytes[WARNING_ROOM];
char name[NAME_ROOM];
char kind[KIND_ROOM];
RunState state;

// The page's platform, over the file the worker serves.
class PagePlatform final : public Platform {
  public:
    constexpr PagePlatform()
        : stream_(file_, window, WINDOW), report_(report_bytes, REPORT_ROOM),
          console_block_(console_bytes, CONSOLE_ROOM), warning_block_(warning_bytes, WARNING_ROOM),
          console_(console_block_, warning_block_)
    {
    }

    NoteStream* open_note_file(const char*) override
    {
        return readable_ && stream_.open() ? &stream_ : nullptr;
    }
    Console& console() override
    {
        if (quiet_)
            return quiet_console_;
        return console_;
    }
    ByteSink& printer() override { return report_; }

    // Make ready for a run of a file that can (or cannot) be read.
    void begin(bool readable)
    {
        readable_ = readable;
        quiet_ = false;
        file_.reset();
        report_.clear();
        console_block_.clear();
        warning_block_.clear();
    }

    // Make ready for another run of the same file, whose console says nothing.
    void again_quietly() { quiet_ = true; }

    PageFile file_;
    WindowedStream stream_;
    Block report_;
    Block console_block_;
    Block warning_block_;
    PageConsole console_;
    QuietConsole quiet_console_;
    bool readable_ = false;
    bool quiet_ = false;
};

constinit PagePlatform platform;
constinit Block text(text_bytes, TEXT_ROOM);
constinit Block notes[NOTES_DEVICE_COUNT] = {
    {notes_bytes[0], NOTES_ROOM}, {notes_bytes[1], NOTES_ROOM}, {notes_bytes[2], NOTES_ROOM}};
Status last_status = Status::failure;

} // namespace

} // namespace jot::web

using namespace jot::web;

// The areas the worker writes the note file's name and the selection
// argument into, as UTF-8 ended by 0x00.
extern "C" __attribute__((export_name("jot_name_area"))) char* jot_name_area()
{
    return name;
}
extern "C" __attribute__((export_name("jot_kind_area"))) char* jot_kind_area()
{
    return kind;
}

// Run jotprint on the file named, with the selection argument when
// with_kind, its text and notes in the code page numbered code_page (437
// for a number that is none); readable says whether the page could open
// the file. The run's status: 0 printed, 1 no note of the kind, 2 any
// other failure.
extern "C" __attribute__((export_name("jot_run"))) int jot_run(int with_kind, int readable,
                                                               int code_page)
{
    const jot::CodePage* page = jot::code_page_numbered(uint32_t(code_page));
    if (page == nullptr)
        page = &jot::default_code_page();
    name[NAME_ROOM - 1] = '\0';
    kind[KIND_ROOM - 1] = '\0';
    platform.begin(readable != 0);
    text.clear();
    for (Block& block : notes)
        block.clear();
    const char* argv[] = {"jotprint", name, kind, nullptr};
    int argc = with_kind ? 3 : 2;
    state.notes_for = jot::NotesFor::report;
    last_status = jot::run(state, argc, argv, platform);
    if (platform.file_.read_failed())
        last_status = jot::Status::failure; // never a report of bytes the file did not give
    if (last_status != jot::Status::printed)
        return int(last_status);
    jot::render(jot::Device::utf8, *page,
                jot::RunResult{platform.report_.bytes(), platform.report_.size(), state}, text);

    platform.again_quietly();
    state.notes_for = jot::NotesFor::data;
    jot::Status data_status = jot::run(state, argc, argv, platform);
    if (data_status != last_status || platform.file_.read_failed()) {
        last_status = jot::Status::failure; // the file changed between the runs
        return int(last_status);
    }
    for (int k = 0; k < NOTES_DEVICE_COUNT; ++k)
        jot::render(NOTES_DEVICES[k], *page, jot::RunResult{nullptr, 0, state}, notes[k]);
    return int(last_status);
}

// What the last run left: its console, its warnings, its raw report, the
// report's text, and the notes as data.
extern "C" __attribute__((export_name("jot_console"))) const uint8_t* jot_console()
{
    return platform.console_block_.bytes();
}
extern "C" __attribute__((export_name("jot_console_size"))) int jot_console_size()
{
    return int(platform.console_block_.size());
}
extern "C" __attribute__((export_name("jot_warnings"))) const uint8_t* jot_warnings()
{
    return platform.warning_block_.bytes();
}
extern "C" __attribute__((export_name("jot_warnings_size"))) int jot_warnings_size()
{
    return int(platform.warning_block_.size());
}
extern "C" __attribute__((export_name("jot_report"))) const uint8_t* jot_report()
{
    return last_status == jot::Status::printed ? platform.report_.bytes() : nullptr;
}
extern "C" __attribute__((export_name("jot_report_size"))) int jot_report_size()
{
    return last_status == jot::Status::printed ? int(platform.report_.size()) : 0;
}
extern "C" __attribute__((export_name("jot_text"))) const uint8_t* jot_text()
{
    return text.bytes();
}
extern "C" __attribute__((export_name("jot_text_size"))) int jot_text_size()
{
    return int(text.size());
}
// The notes as data, by device: 0 json, 1 csv, 2 markdown.
extern "C" __attribute__((export_name("jot_notes"))) const uint8_t* jot_notes(int device)
{
    return device >= 0 && device < NOTES_DEVICE_COUNT ? notes[device].bytes() : nullptr;
}
extern "C" __attribute__((export_name("jot_notes_size"))) int jot_notes_size(int device)
{
    bool shown = last_status == jot::Status::printed && device >= 0 && device < NOTES_DEVICE_COUNT;
    return shown ? int(notes[device].size()) : 0;
}
