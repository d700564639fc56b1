// A note file laid out from readable parts, for the tests.

#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fixture {

namespace {

constexpr size_t TEXT_AT = 3712;
constexpr size_t BLOCK_SIZE = 115;
constexpr size_t LINE_SIZE = 23;

// A byte shown for a person: printable as is, anything else in hex.
std::string show(const std::string& bytes, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < std::min(to, bytes.size()); ++i) {
        auto c = uint8_t(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

const std::string M(10, ' ');

// A text line of exactly 23 bytes: text cut or padded with spaces.
std::string line(const std::string& text)
{
    std::string padded = text.substr(0, LINE_SIZE);
    padded.resize(LINE_SIZE, ' ');
    return padded;
}

// Add a note in a record and text blocks of its own; returns its record.
uint8_t NoteFileBuilder::add(const Note& note)
{
    auto record = uint8_t(records_++);
    size_t base = record_offset(record);
    size_t from = note.kind == 'T' ? 2 : 3;
    std::string title = note.header.substr(0, 50 - from);
    title.resize(50 - from, ' ');
    std::string bytes(RECORD_SIZE, '\0');
    bytes[1] = char(note.kind);
    bytes[2] = '\0'; // unused but by the acceptance test, which wants 0 after a Y
    bytes.replace(from, title.size(), title);
    bytes[59] = char(note.line_code);
    bytes[65] = char(blocks_);
    put(base, bytes);

    size_t lines = note.length == Length::long_note ? 10 : 5;
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += line(i < note.lines.size() ? note.lines[i] : "");
    put(TEXT_AT + BLOCK_SIZE * size_t(blocks_), text);
    blocks_ += note.length == Length::long_note ? 2 : 1;

    list(record, note.length);
    return record;
}

// List record r in the directory once more.
NoteFileBuilder& NoteFileBuilder::list(uint8_t record, Length length)
{
    (length == Length::long_note ? longs_ : shorts_).push_back(record);
    return *this;
}

// Put raw bytes at an offset, growing the file as needed.
NoteFileBuilder& NoteFileBuilder::put(size_t offset, const std::string& bytes)
{
    if (data_.size() < offset + bytes.size())
        data_.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), data_.begin() + long(offset));
    return *this;
}

// Put bytes over the title of note record r, from +2.
NoteFileBuilder& NoteFileBuilder::title(uint8_t record, const std::string& bytes)
{
    return put(record_offset(record) + 2, bytes);
}

// Put bytes over text block b, from its start.
NoteFileBuilder& NoteFileBuilder::text(int block, const std::string& bytes)
{
    return put(TEXT_AT + BLOCK_SIZE * size_t(block), bytes);
}

uint8_t NoteFileBuilder::add_title_of_zeros(const std::vector<std::string>& lines)
{
    int block = blocks_;
    uint8_t record = add({'T', "", lines});
    title(record, std::string(48, '\0'));
    text(block, std::string(BLOCK_SIZE, '\0'));
    return record;
}

// Give the next note's text blocks from this block on.
NoteFileBuilder& NoteFileBuilder::first_block(int block)
{
    blocks_ = block;
    return *this;
}

// Write count and short-note count bytes other than the directory's own.
NoteFileBuilder& NoteFileBuilder::counts(uint8_t notes, uint8_t shorts)
{
    counts_set_ = true;
    notes_ = notes;
    short_count_ = shorts;
    return *this;
}

// The file's bytes: directory, records and text.
std::string NoteFileBuilder::bytes() const
{
    std::vector<uint8_t> out = data_;
    out[0] = counts_set_ ? notes_ : uint8_t(shorts_.size() + longs_.size());
    out[6] = counts_set_ ? short_count_ : uint8_t(shorts_.size());
    for (size_t i = 0; i < shorts_.size(); ++i)
        out[10 + 2 * i] = shorts_[i];
    for (size_t i = 0; i < longs_.size(); ++i)
        out[206 - 4 * i] = longs_[i];
    return std::string(out.begin(), out.end());
}

// A note file with the given notes, in that order.
std::string note_file(const std::vector<Note>& notes)
{
    NoteFileBuilder file;
    for (const Note& note : notes)
        file.add(note);
    return file.bytes();
}

// Physical report lines joined by CR LF, as the printer receives them.
std::string report_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

// Show where two byte strings first differ, readably.
std::string first_difference(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return "";
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t from = at > 40 ? at - 40 : 0;
    return "first difference at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n  expected: ..." + show(expected, from, at + 40) + "\n  actual:   ..." +
           show(actual, from, at + 40) + "\n";
}

// A small file with notes of every kind, one long note and one of kind T.
std::string sample_file()
{
    return note_file({
        {'L',
         "B7 Budget for the year",
         {"Rent, heating and the", "car come first; the", "rest is split between",
          "savings and holidays."}},
        {'M',
         "A12 Meeting notes",
         {"Agreed to move the", "weekly meeting to", "Thursday mornings."}},
        {'T',
         "Things to take camping",
         {"Tent, two sleeping", "bags, the small stove,", "matches, a torch with",
          "spare batteries, rope,", "the first aid kit and", "a map of the valley.",
          "Check the weather the", "night before we leave", "and tell the neighbours",
          "when we will be back."},
         Length::long_note},
        {'S', "C3 Soup", {"Onions, carrots, two", "potatoes; an hour on", "a low heat."}},
        {'V', "A2 Vet", {"Booster due in May."}, Length::short_note, 2},
        {'L', "A9 Library books", {"Return by the 14th."}},
    });
}

// The largest report: every note's body is 240 bytes, the table is full,
// and the directory lists 255 notes. Note count 255 with no short notes
// puts the slots at 206, 202 ... 2; offset 6 is the short-note count, 0, so
// record 0 is listed three times in all, and the 52nd note is left out.
// The slots past those fall below offset 0, wrap, and read past the end.
std::string largest_file()
{
    NoteFileBuilder file;
    file.first_block(130); // text blocks after the last record
    for (int i = 0; i < 50; ++i) {
        int number = (i * 37) % 50 + 1; // out of order, so insertion has work to do
        std::vector<std::string> lines;
        for (int k = 0; k < 10; ++k)
            lines.push_back(std::string(23, char('a' + (i + k) % 26)));
        char header[40];
        std::snprintf(header, sizeof header, "A%d Note number %d", number, number);
        file.add({'L', header, lines, Length::long_note});
    }
    file.list(0, Length::long_note).list(0, Length::long_note).counts(255, 0);
    return file.bytes();
}

// About 300 report lines over five pages, whose notes hold frames of box
// drawing, Greek letters, mathematical signs and accented letters.
std::string cp437_file()
{
    auto row = [](char left, char between, char right) {
        std::string cells(16, between);
        cells.front() = left;
        cells.back() = right;
        return cells;
    };
    const std::string frame_top = row('\xC9', '\xCD', '\xBB');
    const std::string frame_side =
        "\xBA\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xBA";
    const std::string frame_bottom = row('\xC8', '\xCD', '\xBC');
    const std::string sums = "\xF4\xF5 \xE4x\xFD \xF7 \xFB"
                             "2 \xF8"
                             "C \xF6 \xF2 \xF3 \xEC";
    const std::string letters = "\x80\x81\x82\x83\x84\x85\x86\x87 \x8E\x8F\x90 \x99\x9A \xA4\xA5";
    const std::string table =
        "\xDA\xC4\xC2\xC4\xBF \xC3\xC4\xC5\xC4\xB4 \xC0\xC4\xC1\xC4\xD9 \xB0\xB1\xB2\xDB";
    NoteFileBuilder file;
    for (int i = 0; i < 25; ++i) {
        char header[40];
        std::snprintf(header, sizeof header, "B%d Table %d", i + 1, i + 1);
        file.add({'L',
                  header,
                  {"\n" + frame_top, "\n" + frame_side, "\n" + frame_bottom, "\n" + sums, letters,
                   table, "and so on, to the end.", "\xAE more \xAF \x9B\x9C\x9D"},
                  Length::long_note});
    }
    return file.bytes();
}

std::string fifty_two_file()
{
    NoteFileBuilder file;
    uint8_t record = file.add({'V', "B1 held", {"x"}});
    for (int i = 0; i < 50; ++i)
        file.list(record, Length::short_note);
    file.add({'V', "A1 left out", {"y"}});
    return file.bytes();
}

std::string far_title_file(int notes)
{
    NoteFileBuilder file;
    for (int i = 0; i < notes; ++i)
        file.add_title_of_zeros({"text"});
    file.put(200000, "Far away title").put(300000, std::string(1, '\0'));
    return file.bytes();
}

} // namespace fixture
