// libFuzzer target: the whole core on arbitrary bytes.
//
// The input is a selection argument and a note file:
//
//   byte 0      below 0x80: bytes 1 and 2 are the selection argument (up
//               to a 0x00); from 0x80: no selection argument; its low
//               seven bits choose the code page the devices show
//   bytes 3..   the note file
//
// Whatever the bytes, the run must end and leave the table sound: every
// entry's position 49 is 0x00, entries 0 to count - 1 are in key order, no
// more than 51 are held; and a second run, in a state that an earlier run
// left full of other bytes, and with every run of zeros of the file told
// as a hole, as a sparse file's are, gives the same console, report and
// status. The
// paper of every report holds lines of at most 80 cells, as many sheets as
// its lines fill (less a last one of spaces), and its utf8 text no control
// byte but LF. A run that builds the notes for data gives the same
// messages and status, and the same table but for the line breaks of the
// bodies; what the data devices make of it holds no control byte but line
// ends.

#include "core_harness.h"
#include "devices/render.h"
#include "devices/utf8_text.h"
#include "notefile/notefile.h"
#include "paper/paper.h"
#include "table/table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Stop the fuzzer with a crash when something that must hold does not.
void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Check everything a finished run must leave true of the table.
void check_table(const jot::RunState& state)
{
    const jot::NoteTable& table = state.table;
    check(table.count >= 0 && table.count <= jot::MAX_NOTES);
    for (int i = 0; i < table.count; ++i) {
        check(table.entry(i)[49] == 0x00);
        if (i > 0)
            check(jot::compare_keys(table.entry(i - 1), table.entry(i)) <= 0);
    }
}

// A device that checks what the paper hands it, and its utf8 text.
class CheckedSheets final : public jot::SheetDevice, jot::ByteSink {
  public:
    explicit CheckedSheets(const jot::CodePage& page) : text_(*this, page) {}

    int sheets = 0;

    void begin_sheet() override { ++sheets; }
    void line(const uint8_t* cells, int n) override
    {
        check(n >= 0 && n <= jot::SHEET_COLUMNS);
        text_.line(cells, n);
    }
    void end_sheet() override { text_.end_sheet(); }

  private:
    void overflow(uint8_t byte) override { check(byte >= 0x20 || byte == 0x0A); }

    jot::Utf8Text text_;
};

// Check the paper of a report against the report's own lines.
void check_paper(const std::string& report, const jot::CodePage& page)
{
    CheckedSheets device(page);
    jot::Paper paper(device);
    paper.feed(reinterpret_cast<const uint8_t*>(report.data()), report.size());
    paper.finish();
    check(device.sheets == paper.sheets());

    // The report's lines, and whether the last sheet's are all spaces.
    size_t lines = 1;
    size_t last_sheet_from = 0;
    for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2)
        if (++lines % jot::SHEET_LINES == 1)
            last_sheet_from = at + 2;
    if (report.empty())
        lines = 0;
    int expected = int((lines + jot::SHEET_LINES - 1) / jot::SHEET_LINES);
    bool blank = true;
    for (size_t k = last_sheet_from; k < report.size() && blank; ++k) {
        if (report.compare(k, 2, "\r\n") == 0)
            ++k; // a line end
        else
            blank = report[k] == ' ' || report[k] == '\0';
    }
    if (expected > 0 && blank)
        --expected;
    check(device.sheets == expected);
}

// Every run of 0x00 bytes of a file, as a hole that its source tells.
std::vector<harness::Hole> runs_of_zeros(const std::string& file)
{
    std::vector<harness::Hole> holes;
    for (size_t at = 0; (at = file.find('\0', at)) != std::string::npos;) {
        size_t end = file.find_first_not_of('\0', at);
        end = end == std::string::npos ? file.size() : end;
        holes.push_back({at, end});
        at = end;
    }
    return holes;
}

// A sink that checks that what a data device writes holds no control byte
// but a line feed, or CR LF where the device ends lines so.
class CheckedData final : public jot::ByteSink {
  public:
    explicit CheckedData(bool crlf) : crlf_(crlf) {}
    ~CheckedData() { check(!after_cr_); }

  private:
    void overflow(uint8_t byte) override
    {
        check(!after_cr_ || byte == 0x0A);
        after_cr_ = crlf_ && byte == 0x0D;
        check(byte >= 0x20 || byte == 0x0A || after_cr_);
    }

    bool crlf_;
    bool after_cr_ = false;
};

// Check a run for data against the report's run of the same input.
void check_data(const std::vector<std::string>& args, const std::string& file,
                const jot::CodePage& page, const harness::Outcome& report,
                const jot::RunState& report_state)
{
    static jot::RunState state; // large: kept off the stack
    harness::Outcome data = harness::run(args, file, &state, jot::NotesFor::data);
    check(data.status == report.status && data.console == report.console);
    check(data.warnings == report.warnings && data.report.empty());
    check(state.table.count == report_state.table.count);
    for (int i = 0; i < state.table.count; ++i) {
        jot::Entry broken;
        std::memcpy(broken, state.table.entry(i), jot::ENTRY_SIZE);
        jot::break_body_lines(broken);
        check(std::memcmp(broken, report_state.table.entry(i), jot::ENTRY_SIZE) == 0);
    }
    if (data.status != jot::Status::printed)
        return;
    for (jot::Device device : {jot::Device::json, jot::Device::csv, jot::Device::markdown}) {
        CheckedData out(device == jot::Device::csv);
        check(jot::render(device, page, jot::RunResult{nullptr, 0, state}, out));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    std::vector<std::string> args = {"notes.jot"};
    if (data[0] < 0x80) {
        std::string kind(reinterpret_cast<const char*>(data + 1), 2);
        args.push_back(kind.substr(0, kind.find('\0')));
    }
    std::string file(reinterpret_cast<const char*>(data + 3), size - 3);
    jot::CodePages pages = jot::code_pages();
    const jot::CodePage& page = pages.first[(data[0] & 0x7F) % pages.count];

    static jot::RunState state; // large: kept off the stack
    harness::Outcome first = harness::run(args, file, &state);
    check_table(state);
    check((first.status == jot::Status::printed) == !first.report.empty());
    check_paper(first.report, page);
    check_data(args, file, page, first, state);

    // A second run in a state left full of other bytes: a run clears what
    // it uses, so nothing of them reaches the report. The file's zeros are
    // told as holes: the stream goes on past them to the same bytes.
    static jot::RunState used; // large: kept off the stack
    __builtin_memset(&used, 0xA5, sizeof used);
    used.notes_for = jot::NotesFor::report; // the platform's to say
    harness::MemoryPlatform platform;
    platform.files["notes.jot"] = file;
    platform.holes = runs_of_zeros(file);
    std::vector<const char*> argv = {"jotprint"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    platform.run(used, argv);
    const harness::Outcome& second = platform.outcome;
    check(second.status == first.status);
    check(second.console == first.console);
    check(second.report == first.report);
    check(second.left_out == first.left_out);
    return 0;
}
