// The printed report: exact bytes, the header and body rules, pagination.

#include "core_harness.h"
#include "fixture.h"
#include "report/report.h"

#include <gtest/gtest.h>

using fixture::first_difference;
using fixture::Length;
using fixture::M;
using fixture::report_lines;

namespace {

// Collects the printer's bytes.
class Capture final : public jot::ByteSink {
  public:
    std::string bytes;

  private:
    void overflow(uint8_t byte) override { bytes += char(byte); }
};

// A printer that gathers into blocks of a few bytes, starting a new one at
// each overflow, as a platform's growing buffer does; size 0 keeps no
// block, and every byte comes through overflow().
class SmallBlocks final : public jot::ByteSink {
  public:
    explicit SmallBlocks(size_t size) : size_(size) {}

    // Every byte written, in order.
    std::string bytes() const { return kept_ + in_block(); }

  private:
    void overflow(uint8_t byte) override
    {
        kept_ += in_block();
        if (size_ == 0) {
            kept_ += char(byte);
            return;
        }
        block_.assign(size_, '\0');
        next_ = reinterpret_cast<uint8_t*>(block_.data());
        end_ = next_ + size_;
        *next_++ = byte;
    }

    // The bytes in the block now.
    std::string in_block() const
    {
        if (next_ == nullptr)
            return "";
        return block_.substr(0, size_t(next_ - reinterpret_cast<const uint8_t*>(block_.data())));
    }

    size_t size_;
    std::string kept_;
    std::string block_;
};

// One entry of a hand-made table: header text from position 1 and body.
struct Made {
    std::string header;
    std::string body;
};

// Print a table made by hand, under the file name "".
std::string print(const std::vector<Made>& entries)
{
    auto table = std::make_unique<jot::NoteTable>();
    for (const Made& made : entries) {
        table->order[table->count] = uint8_t(table->count);
        jot::Entry& entry = table->slot[table->count++];
        entry[0] = 'L';
        std::string header = made.header;
        header.resize(47, ' ');
        for (int p = 0; p < 47; ++p)
            entry[1 + p] = uint8_t(header[size_t(p)]);
        entry[jot::HEADER_END] = jot::LINE_FEED;
        for (size_t i = 0; i < made.body.size() && i < 240; ++i)
            entry[jot::BODY_START + i] = uint8_t(made.body[i]);
    }
    Capture capture;
    jot::print_report(*table, "", capture);
    return capture.bytes;
}

// How many line ends a report holds.
int line_ends(const std::string& report)
{
    int count = 0;
    for (size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", at + 2))
        ++count;
    return count;
}

TEST(Report, OneNoteByteForByte)
{
    auto outcome =
        harness::run({"notes.jot"}, fixture::note_file({{'L', "B7 Budget", {"Hello  world"}}}));
    std::string expected = report_lines({
        "",
        M + "NOTES.JOT",
        M,
        "",
        M + "L" + M + "B7 Budget" + std::string(34, ' '),
        "",
        M + "Hello world ",
        "",
        M,
    });
    EXPECT_EQ(outcome.status, jot::Status::printed);
    EXPECT_EQ(outcome.console, "\n");
    EXPECT_EQ(outcome.report, expected) << first_difference(expected, outcome.report);
}

TEST(Report, NotesInKeyOrderWithBrokenBodies)
{
    std::vector<std::string> text(10, std::string(23, 'Q'));
    auto outcome =
        harness::run({"notes.jot", "/l"}, fixture::note_file({
                                              {'L', "B2 second", {"two"}},
                                              {'M', "A1 other kind", {"not printed"}},
                                              {'L', "A10 first", text, Length::long_note},
                                          }));
    std::string q23(23, 'Q');
    std::string expected = report_lines({
        "",
        M + "NOTES.JOT",
        M,
        "",
        M + "L" + M + "A10 first" + std::string(35, ' '),
        "",
        M + q23 + " " + q23,
        M + q23 + " " + q23,
        M + q23 + " " + q23,
        M + q23 + " " + q23,
        M + q23 + " " + q23 + " ",
        "",
        M,
        "",
        M + "L" + M + "B2 second" + std::string(34, ' '),
        "",
        M + "two ",
        "",
        M,
    });
    EXPECT_EQ(outcome.report, expected) << first_difference(expected, outcome.report);
}

TEST(Report, PageIsFinishedAfterANoteThatLeavesMoreThan52)
{
    // The heading leaves the counter at 6 (it starts at 4); a note adds two
    // line ends before its header line, two after it and one for each line
    // feed of its body before the page test, and two after the test. A
    // first note of k line feeds so brings the tested note in at 12 + k.
    struct Case {
        int before;      // counter when the tested note starts
        int body_breaks; // line feeds in its body
        int feed;        // line ends fed after it to finish the page
    };
    const Case cases[] = {
        {47, 0, 0},   // 51 at the test
        {48, 0, 0},   // exactly 52: the page goes on
        {49, 0, 13},  // 53: 13 line ends make 66
        {40, 12, 10}, // 56
        {6, 64, 0},   // 74, past the page: no line ends at all
    };
    for (const Case& c : cases) {
        auto breaks = [](int n) {
            std::string body;
            for (int i = 0; i < n; ++i)
                body += "x\n";
            return body;
        };
        std::vector<Made> notes;
        if (c.before > 6)
            notes.push_back({"A0", breaks(c.before - 12)});
        notes.push_back({"A1", breaks(c.body_breaks)});
        std::string report = print(notes);
        int earlier = c.before > 6 ? 6 + (c.before - 12) : 0;
        EXPECT_EQ(line_ends(report), 2 + earlier + 4 + c.body_breaks + c.feed + 2)
            << "before " << c.before;
    }
}

TEST(Report, HeaderAndBodyBytes)
{
    struct Case {
        const char* what;
        Made made;
        std::vector<std::string> note_lines; // the note's lines, from its header line on
    };
    const Case cases[] = {
        {"fill bytes are skipped in the header, printed in the body",
         {"\001A\0011 x", "a\001b"},
         {M + "L" + M + "A1 x" + std::string(41, ' '), "", M + "a\001b"}},
        {"a header of fill bytes and spaces prints the spaces",
         {"\001\001\001", ""},
         {M + "L" + M + std::string(44, ' '), "", M}},
        {"a line feed in the header starts a line; the body still prints",
         {"A1 x\ny", "body"},
         {M + "L" + M + "A1 x", M + "y" + std::string(41, ' '), "", M + "body"}},
        {"two line feeds in a row print an empty body line",
         {"A1", "one\n\ntwo"},
         {M + "L" + M + "A1" + std::string(45, ' '), "", M + "one", M, M + "two"}},
        {"a body ending with a line feed ends with one more line",
         {"A1", "text\n"},
         {M + "L" + M + "A1" + std::string(45, ' '), "", M + "text", M}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"", M, M, ""};
        lines.insert(lines.end(), c.note_lines.begin(), c.note_lines.end());
        lines.insert(lines.end(), {"", M});
        std::string expected = report_lines(lines);
        std::string report = print({c.made});
        EXPECT_EQ(report, expected) << c.what << "\n" << first_difference(expected, report);
    }
}

TEST(ByteSink, WritesPastTheRoomLeftArriveWhole)
{
    // Writes of every length up to 40, and single bytes between them, into
    // blocks smaller and larger than they are: what fits is copied, the
    // rest goes on through overflow(), and every byte arrives once, in order.
    for (size_t size : {0, 1, 3, 7, 64}) {
        SmallBlocks printer(size);
        std::string written;
        for (size_t n = 0; n <= 40; ++n) {
            std::string bytes;
            for (size_t k = 0; k < n; ++k)
                bytes += char('A' + (n + k) % 26);
            printer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            printer.put('0' + n % 10);
            written += bytes + char('0' + n % 10);
        }
        EXPECT_EQ(printer.bytes(), written) << "blocks of " << size;
    }
}

} // namespace
