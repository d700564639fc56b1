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
#include "paper/paper.h"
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
// can write there; one that fills all the same says so, and the run is a
// failure rather than a report cut short.
class Block final : public ByteSink {
  public:
    constexpr Block() = default;
    constexpr Block(uint8_t* start, size_t room) { place(start, room); }

    // Gather bytes in the room bytes from start on.
    constexpr void place(uint8_t* start, size_t room)
    {
        start_ = start;
        next_ = start;
        end_ = start + room;
    }
    void clear()
    {
        next_ = start_;
        full_ = false;
    }
    const uint8_t* bytes() const { return start_; }
    size_t size() const { return size_t(next_ - start_); }
    bool full() const { return full_; }

  private:
    void overflow(uint8_t) override { full_ = true; }

    uint8_t* start_ = nullptr;
    bool full_ = false;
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

// The devices the page draws: those the devices' table draws in the
// module (the sheets' text, and the notes as data), by their rows' order;
// jot_device numbers them so.
constexpr size_t DRAWN_COUNT = [] {
    size_t n = 0;
    for (const DeviceRow& row : DEVICES)
        n += row.draw != nullptr ? 1 : 0;
    return n;
}();
struct Drawn {
    const DeviceRow* rows[DRAWN_COUNT];
    constexpr Drawn() : rows{}
    {
        size_t n = 0;
        for (const DeviceRow& row : DEVICES)
            if (row.draw != nullptr)
                rows[n++] = &row;
    }
};
constexpr Drawn DRAWN;

// The room for a device's bytes: the sheets' text, three bytes a cell at
// most, or the notes as data.
constexpr size_t room_of(const DeviceRow& row)
{
    return row.shows == Shows::sheets ? TEXT_ROOM : NOTES_ROOM;
}
constexpr size_t DRAWN_ROOM = [] {
    size_t n = 0;
    for (const DeviceRow* row : DRAWN.rows)
        n += room_of(*row);
    return n;
}();

// A console that says nothing: the quiet run's.
class QuietConsole final : public Console {
  public:
    void write_line(const char*) override {}
    void warn(const char*) override {}
};

uint8_t window[WINDOW];
uint8_t report_bytes[REPORT_ROOM];
uint8_t drawn_bytes[DRAWN_ROOM];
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
constinit Block drawn[DRAWN_COUNT];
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
// with_kind, the devices' bytes in the code page numbered code_page (437
// for a number that is none); readable says whether the page could open
// the file. The report's run draws the devices that show it, and a second
// run of the same file, quietly, those that show the notes as data. The
// run's status: 0 printed, 1 no note of the kind, 2 any other failure (a
// block that filled among them).
extern "C" __attribute__((export_name("jot_run"))) int jot_run(int with_kind, int readable,
                                                               int code_page)
{
    const jot::CodePage* page = jot::code_page_numbered(uint32_t(code_page));
    if (page == nullptr)
        page = &jot::default_code_page();
    name[NAME_ROOM - 1] = '\0';
    kind[KIND_ROOM - 1] = '\0';
    platform.begin(readable != 0);
    size_t at = 0;
    for (size_t k = 0; k < DRAWN_COUNT; ++k) {
        drawn[k].place(drawn_bytes + at, room_of(*DRAWN.rows[k]));
        at += room_of(*DRAWN.rows[k]);
    }
    const char* argv[] = {"jotprint", name, kind, nullptr};
    int argc = with_kind ? 3 : 2;
    jot::Status report_status = jot::Status::failure;
    constexpr jot::NotesFor RUNS[] = {jot::NotesFor::report, jot::NotesFor::data};
    for (jot::NotesFor notes_for : RUNS) {
        if (notes_for == jot::NotesFor::data)
            platform.again_quietly();
        state.notes_for = notes_for;
        jot::Status status = jot::run(state, argc, argv, platform);
        if (platform.file_.read_failed() ||
            (notes_for == jot::NotesFor::data && status != report_status))
            status = jot::Status::failure; // never bytes the file did not give, or gives no more
        if (notes_for == jot::NotesFor::report)
            report_status = status;
        last_status = status;
        if (status != jot::Status::printed)
            return int(status);
        for (size_t k = 0; k < DRAWN_COUNT; ++k)
            if (jot::shows_data(DRAWN.rows[k]->device) == (notes_for == jot::NotesFor::data))
                jot::render(
                    DRAWN.rows[k]->device, *page,
                    jot::RunResult{platform.report_.bytes(), platform.report_.size(), state},
                    drawn[k]);
    }
    bool full = platform.report_.full();
    for (const Block& block : drawn)
        full = full || block.full();
    if (full) {
        platform.warning_block_.write_text(jot::MESSAGE_PREFIX);
        platform.warning_block_.write_text("cannot hold the report: it outgrew the page's room\n");
        last_status = jot::Status::failure;
    }
    return int(last_status);
}

// What the last run said: its console, its message by its number
// (jot::Message), its warnings, the notes it left out and its reads past
// the note file's end, as the page tells what they mean.
extern "C" __attribute__((export_name("jot_console"))) const uint8_t* jot_console()
{
    return platform.console_block_.bytes();
}
extern "C" __attribute__((export_name("jot_console_size"))) int jot_console_size()
{
    return int(platform.console_block_.size());
}
extern "C" __attribute__((export_name("jot_message"))) int jot_message()
{
    return int(state.message);
}
extern "C" __attribute__((export_name("jot_warnings"))) const uint8_t* jot_warnings()
{
    return platform.warning_block_.bytes();
}
extern "C" __attribute__((export_name("jot_warnings_size"))) int jot_warnings_size()
{
    return int(platform.warning_block_.size());
}
extern "C" __attribute__((export_name("jot_left_out"))) int jot_left_out()
{
    return int(state.table.left_out);
}
extern "C" __attribute__((export_name("jot_reads_past_end"))) double jot_reads_past_end()
{
    return double(state.reads_past_end);
}

// What the last run made: its raw report, and each device's bytes.
extern "C" __attribute__((export_name("jot_report"))) const uint8_t* jot_report()
{
    return last_status == jot::Status::printed ? platform.report_.bytes() : nullptr;
}
extern "C" __attribute__((export_name("jot_report_size"))) int jot_report_size()
{
    return last_status == jot::Status::printed ? int(platform.report_.size()) : 0;
}
extern "C" __attribute__((export_name("jot_device_count"))) int jot_device_count()
{
    return int(DRAWN_COUNT);
}
extern "C" __attribute__((export_name("jot_device_name"))) const char* jot_device_name(int k)
{
    return k >= 0 && size_t(k) < DRAWN_COUNT ? DRAWN.rows[k]->name : "";
}
extern "C" __attribute__((export_name("jot_device"))) const uint8_t* jot_device(int k)
{
    return k >= 0 && size_t(k) < DRAWN_COUNT ? drawn[k].bytes() : nullptr;
}
extern "C" __attribute__((export_name("jot_device_size"))) int jot_device_size(int k)
{
    bool shown = last_status == jot::Status::printed && k >= 0 && size_t(k) < DRAWN_COUNT;
    return shown ? int(drawn[k].size()) : 0;
}

// What the page is made to: the device its sheets show (the one a screen
// gets), the lines of a sheet, the notes a report holds at most, and the
// room for the note file's name and the selection argument.
extern "C" __attribute__((export_name("jot_sheets_device"))) const char* jot_sheets_device()
{
    return jot::row_of(jot::choose_device(jot::Device::unset, jot::Place::terminal).device)->name;
}
extern "C" __attribute__((export_name("jot_sheet_lines"))) int jot_sheet_lines()
{
    return jot::SHEET_LINES;
}
extern "C" __attribute__((export_name("jot_table_notes"))) int jot_table_notes()
{
    return jot::MAX_NOTES;
}
extern "C" __attribute__((export_name("jot_name_room"))) int jot_name_room()
{
    return int(NAME_ROOM);
}
extern "C" __attribute__((export_name("jot_kind_room"))) int jot_kind_room()
{
    return int(KIND_ROOM);
}
