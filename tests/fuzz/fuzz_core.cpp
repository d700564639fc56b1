// libFuzzer target: the whole core on arbitrary bytes.
//
// The input is a selection argument and a note file:
//
//   byte 0      below 0x80: bytes 1 and 2 are the selection argument (up
//               to a 0x00); from 0x80: no selection argument
//   bytes 3..   the note file
//
// Whatever the bytes, the run must end and leave the table sound: every
// entry's position 49 is 0x00, entries 0 to count - 1 are in key order, no
// more than 51 are held, the work entry is zero while the table is not
// full, and a second run gives the same console, report and status.

#include "core_harness.h"
#include "table/table.h"

#include <cstdint>
#include <cstdlib>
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
        check(table.slot[i][49] == 0x00);
        if (i > 0)
            check(jot::compare_keys(table.slot[i - 1], table.slot[i]) <= 0);
    }
    if (table.count < jot::MAX_NOTES)
        for (int p = 0; p < jot::ENTRY_SIZE; ++p)
            check(table.slot[jot::WORK_SLOT][p] == 0x00);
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

    static jot::RunState state; // large: kept off the stack
    harness::Outcome first = harness::run(args, file, &state);
    check_table(state);
    check((first.status == jot::Status::printed) == !first.report.empty());

    harness::Outcome second = harness::run(args, file);
    check(second.status == first.status);
    check(second.console == first.console);
    check(second.report == first.report);
    check(second.left_out == first.left_out);
    return 0;
}
