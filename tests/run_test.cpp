// The run: console messages, the selection mode, the name field, a full
// table, and a run that builds the notes for data.

#include "core_harness.h"
#include "fixture.h"
#include "notefile/notefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using fixture::Length;
using fixture::Note;
using fixture::NoteFileBuilder;

namespace {

// A note file with one note of each kind, L first.
std::string every_kind()
{
    std::vector<Note> notes;
    for (char kind : std::string("LMSTVY"))
        notes.push_back({uint8_t(kind), std::string("A1 kind ") + kind, {"text"}});
    return fixture::note_file(notes);
}

// The distinct kind letters held in a table.
std::string kinds_in(const jot::RunState& state)
{
    std::string kinds;
    for (int i = 0; i < state.table.count; ++i)
        kinds += char(state.table.entry(i)[0]);
    return kinds;
}

TEST(Run, ConsoleMessages)
{
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string console;
        jot::Status status;
    };
    const Case cases[] = {
        {{}, every_kind(), fixture::console::NO_FILE_NAME, jot::Status::failure},
        {{"missing.jot"}, every_kind(), fixture::console::CANNOT_OPEN, jot::Status::failure},
        {{"notes.jot"},
         std::string(300, 'x'),
         fixture::console::NOT_A_NOTE_FILE,
         jot::Status::failure},
        {{"notes.jot", "/s"},
         fixture::note_file({{'L', "A1 x", {"x"}}, {'M', "A1 x", {"x"}}}),
         fixture::console::NO_NOTE_TAKEN,
         jot::Status::no_notes},
        {{"notes.jot"},
         NoteFileBuilder().put(214, "L").bytes(),
         fixture::console::NO_NOTE_TAKEN,
         jot::Status::no_notes},
        {{"notes.jot", "x", "ignored", "too"}, every_kind(), "\n", jot::Status::printed},
    };
    for (const Case& c : cases) {
        auto outcome = harness::run(c.args, c.file);
        EXPECT_EQ(outcome.console, c.console);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.report.empty(), c.status != jot::Status::printed);
    }
}

TEST(Run, SelectionArgument)
{
    struct Case {
        std::string argument;
        std::string kinds;
    };
    const Case cases[] = {
        {"/t", "T"},    {"\\t", "T"},    {"t", "T"},      {"T", "T"},       {"tx", "T"},
        {"/Y", "Y"},    {"m", "M"},      {"\\L", "L"},    {"-t", "LMSTVY"}, {"x", "LMSTVY"},
        {"", "LMSTVY"}, {"a", "LMSTVY"}, {"A", "LMSTVY"}, {"/", "LMSTVY"},  {"1", "LMSTVY"},
    };
    for (const Case& c : cases) {
        jot::RunState state{};
        harness::run({"notes.jot", c.argument}, every_kind(), &state);
        EXPECT_EQ(kinds_in(state), c.kinds) << "argument '" << c.argument << "'";
    }
    jot::RunState state{};
    harness::run({"notes.jot"}, every_kind(), &state);
    EXPECT_EQ(kinds_in(state), "LMSTVY");
}

TEST(Run, SelectionComparesTheRawKindLetter)
{
    // A lower-case kind letter is taken only when every kind is.
    std::string file = fixture::note_file({{'L', "A1 x", {"x"}}, {'t', "A1 y", {"y"}}});
    jot::RunState state{};
    harness::run({"notes.jot", "t"}, file, &state);
    EXPECT_EQ(kinds_in(state), "");
    harness::run({"notes.jot"}, file, &state);
    EXPECT_EQ(kinds_in(state), "Lt");
    EXPECT_EQ(state.table.entry(1)[1], jot::FILL) << "built as a reference, not as a title";
}

TEST(Run, HeadingShowsTheLast64BytesOfALongName)
{
    const std::string short_name = std::string(60, 'd') + "/a.b";
    const std::string long_name = std::string(70, 'd') + "/notes.jot";
    for (const std::string& name : {short_name, long_name}) {
        harness::MemoryPlatform platform;
        platform.files[name] = every_kind();
        jot::RunState state{};
        platform.run(state, {"jotprint", name.c_str()});
        ASSERT_EQ(platform.outcome.status, jot::Status::printed);
        std::string shown = name.size() > 64 ? name.substr(name.size() - 64) : name;
        for (char& c : shown)
            c = char(std::toupper(uint8_t(c)));
        EXPECT_EQ(platform.outcome.report.substr(0, 2 + 10 + shown.size() + 2),
                  "\r\n" + fixture::M + shown + "\r\n");
    }
}

TEST(Run, The52ndNoteIsLeftOutAndTheHeldOnesKeepTheirPlaces)
{
    // 51 listings of one note, then a 52nd note that would sort first.
    jot::RunState state{};
    auto outcome = harness::run({"notes.jot"}, fixture::fifty_two_file(), &state);
    EXPECT_EQ(outcome.status, jot::Status::printed);
    EXPECT_EQ(outcome.left_out, 1);
    EXPECT_EQ(outcome.warnings, "jotprint: warning: 1 note left out: the table holds 51\n");
    EXPECT_EQ(outcome.console, "\n") << "a warning is never on the console's standard output";
    EXPECT_EQ(state.table.count, jot::MAX_NOTES);
    for (int i = 0; i < state.table.count; ++i)
        ASSERT_EQ(state.table.entry(i)[2], 'B') << "slot " << i;
    EXPECT_EQ(outcome.report.find("left out"), std::string::npos);
}

TEST(Run, ANoteFileCutShortIsSaidOnce)
{
    // One short note, its text block of 115 bytes the file's last: cut k
    // bytes into it, the body's five text lines read 115 - k bytes past the
    // end, each of which gives 0xFF; a note listed twice reads them twice.
    struct Case {
        size_t kept; // bytes of the text block the file keeps
        int listed;  // times the directory lists the note
        std::string warnings;
    };
    const Case cases[] = {
        {115, 1, ""},
        {114, 1, "jotprint: warning: notes.jot ends early: 1 read past its end gave 0xFF\n"},
        {50, 1, "jotprint: warning: notes.jot ends early: 65 reads past its end gave 0xFF\n"},
        {50, 2, "jotprint: warning: notes.jot ends early: 130 reads past its end gave 0xFF\n"},
        {1, 1, "jotprint: warning: notes.jot ends early: 114 reads past its end gave 0xFF\n"},
    };
    for (const Case& c : cases) {
        NoteFileBuilder file;
        uint8_t record = file.add({'L', "A1 cut", {"the text of the note"}});
        for (int i = 1; i < c.listed; ++i)
            file.list(record, Length::short_note);
        std::string bytes = file.bytes();
        ASSERT_EQ(bytes.size(), 3712u + 115u);
        auto outcome = harness::run({"notes.jot"}, bytes.substr(0, 3712 + c.kept));
        EXPECT_EQ(outcome.status, jot::Status::printed);
        EXPECT_EQ(outcome.warnings, c.warnings) << "kept " << c.kept << ", listed " << c.listed;
        EXPECT_EQ(outcome.console, "\n");
    }
}

TEST(Run, PositionFortyNineOfEveryEntryIsZero)
{
    // Whatever the notes hold: full titles and bodies, every byte value,
    // 0xFF read past the end of a file cut short.
    std::vector<std::string> files = {fixture::largest_file(), fixture::cp437_file(),
                                      fixture::sample_file()};
    std::string full_title(48, 'T');
    NoteFileBuilder titles;
    titles.title(titles.add({'T', "", std::vector<std::string>(10, std::string(23, 'x')),
                             Length::long_note}),
                 full_title);
    files.push_back(titles.bytes());
    files.push_back(fixture::sample_file().substr(0, 400));
    for (const std::string& file : files) {
        jot::RunState state{};
        harness::run({"notes.jot"}, file, &state);
        ASSERT_GT(state.table.count, 0);
        for (int i = 0; i < state.table.count; ++i)
            EXPECT_EQ(state.table.entry(i)[49], 0x00) << "entry " << i;
    }
}

TEST(Run, EachRunStartsFromAFreshState)
{
    harness::MemoryPlatform platform;
    platform.files["a"] = every_kind();
    platform.files["b"] = fixture::note_file({{'V', "A1 only", {"x"}}});
    jot::RunState state{};
    platform.run(state, {"jotprint", "a", "T"});
    platform.outcome = {};
    platform.run(state, {"jotprint", "b"});
    EXPECT_EQ(kinds_in(state), "V");
    EXPECT_EQ(state.mode, jot::ALL_KINDS);
    harness::MemoryPlatform fresh;
    fresh.files["b"] = platform.files["b"];
    jot::RunState fresh_state{};
    fresh.run(fresh_state, {"jotprint", "b"});
    EXPECT_EQ(platform.outcome.report, fresh.outcome.report);
}

TEST(Run, ForDataTheTableIsTheReportsWithBodiesWhole)
{
    // The same notes in the same order, the same messages and status, no
    // report; each body as the note's text has it, which line breaking
    // turns into the report's entry, byte for byte.
    std::vector<std::string> files = {fixture::sample_file(),
                                      fixture::largest_file(),
                                      fixture::cp437_file(),
                                      fixture::fifty_two_file(),
                                      fixture::sample_file().substr(0, 3800),
                                      every_kind()};
    files.push_back(fixture::note_file({{'L', "A1 feeds", {"one\ntwo", "three\n\nfour"}}}));
    for (const std::string& file : files) {
        for (const char* kind : {"", "L", "y"}) {
            auto report_state = std::make_unique<jot::RunState>();
            auto data_state = std::make_unique<jot::RunState>();
            auto report = harness::run({"notes.jot", kind}, file, report_state.get());
            auto data =
                harness::run({"notes.jot", kind}, file, data_state.get(), jot::NotesFor::data);
            std::string what = std::to_string(file.size()) + " bytes, kind '" + kind + "'";
            EXPECT_EQ(data.status, report.status) << what;
            EXPECT_EQ(data.console, report.console) << what;
            EXPECT_EQ(data.warnings, report.warnings) << what;
            EXPECT_EQ(data.report, "") << what;
            EXPECT_EQ(data_state->notes_for, jot::NotesFor::data);
            ASSERT_EQ(data_state->table.count, report_state->table.count) << what;
            EXPECT_EQ(data_state->table.left_out, report_state->table.left_out) << what;
            for (int i = 0; i < data_state->table.count; ++i) {
                jot::Entry broken;
                std::memcpy(broken, data_state->table.entry(i), jot::ENTRY_SIZE);
                jot::break_body_lines(broken);
                ASSERT_EQ(std::memcmp(broken, report_state->table.entry(i), jot::ENTRY_SIZE), 0)
                    << what << ", note " << i;
            }
        }
    }

    // A body longer than a printed line holds none of the line feeds that
    // breaking puts in; the note's own stay.
    jot::RunState state{};
    harness::run({"notes.jot"}, fixture::largest_file(), &state, jot::NotesFor::data);
    const jot::Entry& full = state.table.entry(0);
    EXPECT_EQ(jot::body_end(full), jot::ENTRY_SIZE);
    EXPECT_EQ(std::count(full + jot::BODY_START, full + jot::ENTRY_SIZE, jot::LINE_FEED), 0);
    harness::run({"notes.jot"},
                 fixture::note_file({{'L', "A1 feeds", {"one\ntwo", "three\n\nfour"}}}), &state,
                 jot::NotesFor::data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.table.entry(0)) + jot::BODY_START),
              "one\ntwo three\n\nfour ");
}

TEST(Run, WhatTheNotesAreForOutlivesTheRun)
{
    // The platform says it once; every run on that state keeps it.
    harness::MemoryPlatform platform;
    platform.files["a"] = fixture::largest_file();
    auto state = std::make_unique<jot::RunState>();
    state->notes_for = jot::NotesFor::data;
    for (int run = 0; run < 2; ++run) {
        platform.outcome = {};
        platform.run(*state, {"jotprint", "a"});
        EXPECT_EQ(platform.outcome.status, jot::Status::printed);
        EXPECT_EQ(platform.outcome.report, "") << "run " << run;
        EXPECT_EQ(state->notes_for, jot::NotesFor::data) << "run " << run;
    }
}

} // namespace
