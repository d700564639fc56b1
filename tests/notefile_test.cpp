// Reading the note file: acceptance, the directory walk, headers and bodies.

#include "core_harness.h"
#include "fixture.h"

#include <gtest/gtest.h>

using fixture::Length;
using fixture::line;
using fixture::Note;
using fixture::NoteFileBuilder;

namespace {

using fixture::console::NO_NOTE_TAKEN;
using fixture::console::NOT_A_NOTE_FILE;

// A file of size bytes, zeros but for byte 214 and 215.
std::string file_with(size_t size, uint8_t at_214, uint8_t at_215)
{
    std::string bytes(size, '\0');
    if (size > 214)
        bytes[214] = char(at_214);
    if (size > 215)
        bytes[215] = char(at_215);
    return bytes;
}

// The 48 header bytes (kind letter and header text) of an entry.
std::string header_of(const std::string& entry)
{
    return entry.substr(0, 48);
}

// The body of an entry, up to its terminator.
std::string body_of(const std::string& entry)
{
    std::string body = entry.substr(50);
    return body.substr(0, body.find('\0'));
}

// Text with each dot turned into a fill byte.
std::string dots(std::string text)
{
    for (char& c : text)
        if (c == '.')
            c = char(jot::FILL);
    return text;
}

// A header as expected: the kind letter, the text padded with spaces to 47 bytes.
std::string header(char kind, std::string text)
{
    text.resize(47, ' ');
    return std::string(1, kind) + text;
}

TEST(Acceptance, KindLetterOfRecordZeroDecides)
{
    struct Case {
        size_t size;
        uint8_t at_214;
        uint8_t at_215;
        bool accepted;
    };
    const Case cases[] = {
        {300, 'L', 0, true},  {300, 'M', 0, true},   {300, 'S', 0, true},  {300, 'T', 9, true},
        {300, 'V', 1, true},  {300, 'Y', 0, true},   {300, 'Y', 1, false}, {300, 'l', 0, false},
        {300, 'A', 0, false}, {300, 0xFF, 0, false}, {216, 'Y', 0, true},  {215, 'L', 0, true},
        {215, 'Y', 0, false}, {214, 'L', 0, false},  {0, 'L', 0, false},
    };
    for (const Case& c : cases) {
        auto outcome = harness::run({"notes.jot"}, file_with(c.size, c.at_214, c.at_215));
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", byte 214 " << int(c.at_214)
                                        << ", byte 215 " << int(c.at_215));
        EXPECT_EQ(outcome.console, c.accepted ? NO_NOTE_TAKEN : NOT_A_NOTE_FILE);
        EXPECT_EQ(outcome.status, c.accepted ? jot::Status::no_notes : jot::Status::failure);
        EXPECT_EQ(outcome.report, "");
    }
}

TEST(Acceptance, BadFileIsReportedWhateverTheKindSays)
{
    auto outcome = harness::run({"notes.jot", "/t"}, file_with(400, 'x', 0));
    EXPECT_EQ(outcome.console, NOT_A_NOTE_FILE);
}

TEST(Header, ReferencesAreAlignedWithFillBytes)
{
    struct Case {
        char kind;
        std::string record; // bytes from +3 on
        std::string expected;
    };
    // A dot stands for a fill byte in the expected headers.
    const Case cases[] = {
        // The worked examples: one letter, two letters, colon as a digit, extra fill.
        {'L', "B7 Budget", ".B...7 Budget"},
        {'V', "AB12 Total", "AB.12 Total"},
        {'M', "a1:c3 Range", ".A..1:c.3 Range"},
        {'S', "AB1:C2 Sum", "AB.1:C.2 Sum"},
        // Long digit runs need no fill; two letters compare digit by digit.
        {'L', "A1234 x", ".A1234 x"},
        {'L', "AB1234 x", "AB1234 x"},
        {'L', "AB999 x", "AB999 x"},
        {'L', "AB1 x", "AB..1 x"},
        // The extra fill comes even after a digit run that needed none.
        {'L', "A1234b1 x", ".A1234b.1 x"},
        {'L', "AB123c1 x", "AB123c.1 x"},
        // No extra fill when the byte two places on is not below 0x2F.
        {'L', "A1b1/x", ".A...1b1/x"},
        // Both sides of 0x3C: below it a second byte is a digit (one letter),
        // from it on a letter; after the digits only a byte above it is one
        // that earns the extra fill.
        {'L', "A;5 x", ".A..;5 x"},
        {'L', "A<5 x", "A<..5 x"},
        {'L', "A1<1 x", ".A...1<1 x"},
        {'L', "A1=1 x", ".A...1=.1 x"},
        // Letters are folded for the reference only; the title is copied as is.
        {'L', "ab12 mixed Case", "AB.12 mixed Case"},
        {'L',
         "\xE1"
         "5 high",
         ".\xC1...5 high"},
        {'S', "Zz9 other", "ZZ..9 other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reference " << c.record);
        std::string bytes = fixture::note_file({{uint8_t(c.kind), c.record, {"text"}}});
        std::string entry = harness::entry_of(bytes);
        ASSERT_FALSE(entry.empty());
        EXPECT_EQ(header_of(entry), header(c.kind, dots(c.expected)));
        EXPECT_EQ(entry[48], '\n');
        EXPECT_EQ(entry[49], '\0');
    }
}

TEST(Header, TitleOfKindTSkipsZeroBytes)
{
    NoteFileBuilder file;
    uint8_t record = file.add({'T', "Ab", {"Text of the note"}});
    size_t base = fixture::record_offset(record);
    std::string entry = harness::entry_of(file.bytes());
    EXPECT_EQ(header_of(entry), header('T', "Ab"));

    // A title region of zeros: the header reads on past the record, here
    // into the note's own text block.
    file.put(base + 2, std::string(48, '\0'));
    file.put(base + 40, "Hi");
    entry = harness::entry_of(file.bytes());
    EXPECT_EQ(header_of(entry), header('T', "Hi" + line("Text of the note")));
}

TEST(Header, TitlesThatReadIntoOneRunOfZerosAllFindWhatEndsIt)
{
    // Three kind T notes whose titles are zeros read on through runs of
    // zeros that pass several windows, to the same bytes far on: a byte at
    // 10000 between two runs, and a title at 20000. Listed in every order,
    // each title starts before, inside or after a run the stream passed
    // over for the one before; each must find the same bytes.
    NoteFileBuilder file;
    for (int i = 0; i < 3; ++i)
        file.add_title_of_zeros();
    file.put(10000, "X").put(20000, "Far title");
    // The title as the file holds it: the first 47 bytes from +2 on that are
    // not 0x00, 0xFF past the end.
    auto title_from = [](const std::string& bytes, size_t at) {
        std::string title;
        for (; title.size() < 47; ++at)
            if (at >= bytes.size() || bytes[at] != '\0')
                title += at < bytes.size() ? bytes[at] : '\xFF';
        return title;
    };
    const char* orders[] = {"\0\1\2", "\2\1\0", "\1\2\0", "\0\2\1"};
    for (const char* order : orders) {
        std::string bytes = file.bytes();
        std::vector<std::string> expected;
        for (size_t i = 0; i < 3; ++i) {
            bytes[10 + 2 * i] = order[i]; // the directory's slots, in this order
            expected.push_back(title_from(bytes, fixture::record_offset(size_t(order[i])) + 2));
        }
        ASSERT_NE(expected[0].find("XFar title"), std::string::npos);
        std::sort(expected.begin(), expected.end());
        jot::RunState state{};
        harness::run({"notes.jot"}, bytes, &state);
        ASSERT_EQ(state.table.count, 3);
        std::vector<std::string> titles;
        for (int i = 0; i < 3; ++i)
            titles.emplace_back(reinterpret_cast<const char*>(state.table.entry(i)) + 1, 47);
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, expected) << "order " << int(order[0]) << int(order[1]) << int(order[2]);
    }
}

// A note file of one note, of kind T, whose title and text are zeros:
// zeros from offset 215 to size, but for what is put after.
NoteFileBuilder title_of_zeros(size_t size)
{
    NoteFileBuilder file;
    file.add_title_of_zeros();
    file.put(size - 1, std::string(1, '\0'));
    return file;
}

// The header a title of zeros gets from bytes: the first 47 bytes that are
// not 0x00 from offset 215 on, then 0xFF for each read past the end.
std::string header_found_in(const std::string& bytes)
{
    std::string found = "T";
    for (size_t at = 215; at < bytes.size() && found.size() < 48; ++at)
        if (bytes[at] != '\0')
            found += bytes[at];
    found.resize(48, '\xFF');
    return found;
}

TEST(Header, TitleOfZerosTakesEveryByteTheScanPasses)
{
    // The windows here are 4 KiB. The zeros are scanned 32 bytes at a time
    // from the title on (offset 215), then from each window's start, and
    // anew after each byte found. A byte at every place of a step, at a
    // window's start, middle and end and across a boundary, must be taken,
    // with the one beside it and one far on.
    const size_t window = harness::TEST_WINDOW;
    for (size_t around : {window / 2, window, window + window / 2, 2 * window}) {
        for (size_t at = around - 40; at < around + 40; ++at) {
            SCOPED_TRACE(testing::Message() << "a byte at " << at);
            std::string bytes =
                title_of_zeros(6 * window).put(at, "QR").put(5 * window + 3, "S").bytes();
            EXPECT_EQ(header_of(harness::entry_of(bytes)), "TQRS" + std::string(44, '\xFF'));
        }
    }
}

TEST(Header, TitleOfZerosGoesOnWhereAHoleEnds)
{
    // A sparse file's holes are told to the stream, which goes on where
    // each ends, in the window that holds that place: the byte just before
    // a hole and the one just after it are taken, wherever they fall in a
    // window, and no more than the two windows at a hole's ends are read of
    // it. A hole may end the file.
    const uint64_t w = harness::TEST_WINDOW;
    struct Case {
        const char* what;
        std::vector<harness::Hole> holes;
        uint64_t size;
    };
    const Case cases[] = {
        {"from and to the middle of windows", {{2 * w + 100, 40 * w + 200}}, 50 * w},
        {"from and to a window's start", {{2 * w, 40 * w}}, 50 * w},
        {"from a window's second byte to its last", {{2 * w + 1, 41 * w - 1}}, 50 * w},
        {"two bytes across a boundary", {{3 * w - 1, 3 * w + 1}}, 50 * w},
        {"inside one window", {{2 * w + 10, 2 * w + 20}}, 50 * w},
        {"two, one byte apart", {{2 * w + 5, 10 * w}, {10 * w + 1, 20 * w}}, 50 * w},
        {"to the end, a whole window", {{2 * w + 100, 50 * w}}, 50 * w},
        {"to the end, inside a window", {{2 * w + 100, 50 * w + 17}}, 50 * w + 17},
        {"said to end past the file's end", {{2 * w + 100, 60 * w + 17}}, 50 * w},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoteFileBuilder file = title_of_zeros(size_t(c.size));
        char letter = 'a';
        for (const harness::Hole& hole : c.holes) {
            file.put(size_t(hole.from - 1), std::string(1, letter++));
            if (hole.to < c.size)
                file.put(size_t(hole.to), std::string(1, letter++));
        }
        std::string bytes = file.bytes();
        ASSERT_EQ(bytes.size(), c.size);

        harness::MemoryPlatform platform;
        platform.files["notes.jot"] = bytes;
        platform.holes = c.holes;
        jot::RunState state{};
        platform.run(state, {"jotprint", "notes.jot"});
        ASSERT_EQ(state.table.count, 1);
        std::string entry(reinterpret_cast<const char*>(state.table.entry(0)), jot::ENTRY_SIZE);
        EXPECT_EQ(header_of(entry), header_found_in(bytes));
        EXPECT_LT(platform.read_in_holes(), 2 * w * c.holes.size());
    }
}

TEST(Header, ReadsPastTheEndGiveFF)
{
    // The only slot names record 200, far past the end of the file.
    NoteFileBuilder file;
    file.add({'L', "A1 real", {"x"}});
    file.counts(2, 2).put(12, "\xC8");
    jot::RunState state{};
    auto outcome = harness::run({"notes.jot", "A"}, file.bytes(), &state);
    ASSERT_EQ(state.table.count, 2);
    std::string entry(reinterpret_cast<const char*>(state.table.entry(1)), jot::ENTRY_SIZE);
    EXPECT_EQ(header_of(entry), dots("\xFF\xDF\xDF...") + std::string(42, '\xFF'));
    std::string text_line = std::string(23, '\xFF') + ' ';
    std::string body = text_line + text_line + text_line + text_line + text_line;
    body[97 - 50] = '\n';
    body[145 - 50] = '\n';
    EXPECT_EQ(body_of(entry), body);

    // Such a note has kind 0xFF, which only mode A takes.
    outcome = harness::run({"notes.jot", "L"}, file.bytes(), &state);
    EXPECT_EQ(state.table.count, 1);
}

TEST(Body, SpacesShrinkAndEveryTextLineEndsWithOne)
{
    struct Case {
        std::vector<std::string> lines;
        std::string expected;
    };
    const std::string full(23, 'W');
    const Case cases[] = {
        {{"hello"}, "hello "},
        {{"  hello  world"}, "hello world "},
        {{"", "x"}, "x "},
        {{full}, full + " "},
        {{full, full}, full + " " + full + " "},
        {{"ab" + std::string(20, ' ') + "c"}, "ab c "},
        {{"tab\tand\001fill"}, "tab\tand\001fill "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::string entry = harness::entry_of(fixture::note_file({{'L', "A1 t", c.lines}}));
        EXPECT_EQ(body_of(entry), c.expected)
            << "first line: " << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(Body, ShortNotesReadFiveLinesLongNotesTenAndCodeTwoOne)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back("L" + std::to_string(i));
    struct Case {
        Length length;
        uint8_t code;
        std::string expected;
    };
    const Case cases[] = {
        {Length::short_note, 0, "L0 L1 L2 L3 L4 "},
        {Length::long_note, 0, "L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 "},
        {Length::short_note, 2, "L0 "},
        {Length::long_note, 2, "L0 "},
        {Length::long_note, 3, "L0 L1 L2 L3 L4 L5 L6 L7 L8 L9 "},
    };
    for (const Case& c : cases) {
        std::string entry =
            harness::entry_of(fixture::note_file({{'L', "A1 t", lines, c.length, c.code}}));
        EXPECT_EQ(body_of(entry), c.expected);
    }
}

TEST(Body, ZeroByteInTextEndsTheBody)
{
    std::string file = fixture::note_file({{'L', "A1 t", {std::string("ab\0cd", 5)}}});
    EXPECT_EQ(harness::entry_of(file).substr(50, 7), std::string("ab\0cd \0", 7));
    auto outcome = harness::run({"notes.jot"}, file);
    EXPECT_EQ(outcome.report.find("cd"), std::string::npos);

    // The body's end for line breaking is that 0x00 too, not the end of
    // the text: a long text after it gets no line feed.
    std::vector<std::string> lines(10, std::string(22, 'w'));
    lines[0][3] = '\0';
    std::string entry =
        harness::entry_of(fixture::note_file({{'L', "A1 t", lines, fixture::Length::long_note}}));
    EXPECT_EQ(entry.find('\n', 50), std::string::npos) << "a line feed past the 0x00";
}

TEST(Body, LongestBodyFillsTheEntryWithNoTerminator)
{
    std::vector<std::string> lines(10, std::string(23, 'Q'));
    jot::RunState state{};
    harness::run({"notes.jot"}, fixture::note_file({{'L', "A1 t", lines, Length::long_note}}),
                 &state);
    ASSERT_EQ(state.table.count, 1);
    const jot::Entry& entry = state.table.entry(0);
    EXPECT_EQ(entry[289], ' ');
    for (int p : {97, 145, 193, 241})
        EXPECT_EQ(entry[p], '\n') << "position " << p;
    for (int s = 1; s < jot::MAX_NOTES; ++s)
        for (int p = 0; p < jot::ENTRY_SIZE; ++p)
            ASSERT_EQ(state.table.slot[s][p], 0) << "slot " << s << " position " << p;
}

TEST(Directory, ShortSlotsGoUpLongSlotsGoDown)
{
    // Notes are inserted in key order whatever the directory order, so give
    // each a distinct kind and check which ones were found.
    struct Case {
        uint8_t notes;
        uint8_t shorts;
        std::string kinds;
    };
    NoteFileBuilder file;
    file.add({'L', "A1 short", {"s"}});
    file.add({'M', "A1 short", {"s"}});
    file.add({'S', "A1 long", {"l"}, Length::long_note});
    file.add({'V', "A1 long", {"l"}, Length::long_note});
    const Case cases[] = {
        {4, 2, "LMSV"}, // as the directory lists them
        {4, 0, "LSV"},  // S = 0: all long, from 206 down; 198 and 194 hold 0, record 0
        {2, 9, "LM"},   // S > N: every note is short
        {3, 2, "LMS"},
    };
    for (const Case& c : cases) {
        file.counts(c.notes, c.shorts);
        jot::RunState state{};
        harness::run({"notes.jot"}, file.bytes(), &state);
        std::string kinds;
        for (int i = 0; i < state.table.count; ++i)
            if (kinds.find(char(state.table.entry(i)[0])) == std::string::npos)
                kinds += char(state.table.entry(i)[0]);
        EXPECT_EQ(kinds, c.kinds) << "N " << int(c.notes) << " S " << int(c.shorts);
    }
}

TEST(Directory, LongSlotsWrapBelowOffsetZero)
{
    // N = 255, S = 0: slots 206, 202, ... 2 hold zeros (record 0, kind L);
    // from note 52 on the slot offset wraps past 0xFFFF - 2 and reads 0xFF.
    NoteFileBuilder file;
    file.add({'L', "A1 only", {"x"}, Length::long_note});
    file.counts(255, 0);
    struct Case {
        std::string kind;
        int left_out;
    };
    for (const Case& c : {Case{"L", 1}, Case{"A", 204}}) {
        jot::RunState state{};
        auto outcome = harness::run({"notes.jot", c.kind}, file.bytes(), &state);
        EXPECT_EQ(outcome.status, jot::Status::printed);
        EXPECT_EQ(state.table.count, jot::MAX_NOTES);
        EXPECT_EQ(outcome.left_out, c.left_out) << "mode " << c.kind;
    }
}

} // namespace
