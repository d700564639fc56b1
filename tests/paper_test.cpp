// The paper: the code pages' glyphs, and the report's bytes cut into
// sheets of 66 lines of at most 80 cells.

#include "core_harness.h"
#include "devices/utf8_text.h"
#include "fixture.h"
#include "paper/code_page.h"
#include "paper/paper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

using fixture::Length;

namespace {

// Collects what a device writes.
class CaptureText final : public jot::ByteSink {
  public:
    std::string bytes;

  private:
    void overflow(uint8_t byte) override { bytes += char(byte); }
};

// Code page 437, which most cases show.
const jot::CodePage& CP437 = jot::default_code_page();

// The UTF-8 of a byte's glyph.
std::string utf8(uint8_t byte, const jot::CodePage& page = CP437)
{
    const jot::Utf8Glyph& glyph = page.utf8(byte);
    return std::string(reinterpret_cast<const char*>(glyph.bytes), glyph.length);
}

TEST(Glyphs, ControlBytesShowThePcSymbolsInEveryCodePage)
{
    const std::string symbols = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    for (const jot::CodePage& page : jot::code_pages()) {
        std::string shown;
        for (int b = 0; b < 0x20; ++b)
            shown += utf8(uint8_t(b), page);
        EXPECT_EQ(shown, symbols) << "code page " << page.number;
        EXPECT_EQ(utf8(0x7F, page), "⌂") << "code page " << page.number;
        for (int b = 0x20; b < 0x7F; ++b)
            EXPECT_EQ(page.code_point(uint8_t(b)), b) << "printable ASCII is itself";
    }
}

// The UTF-8 that iconv reads one byte of a code page as; U+FFFD where the
// code page leaves it undefined.
std::string iconv_of(iconv_t convert, uint8_t byte)
{
    char in = char(byte);
    char out[8] = {};
    char* from = &in;
    char* to = out;
    size_t in_left = 1, out_left = sizeof out;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (iconv(convert, &from, &in_left, &to, &out_left) == size_t(-1))
        return errno == EILSEQ ? "\uFFFD" : "(iconv failed)";
    return std::string(out, sizeof out - out_left);
}

TEST(Glyphs, UpperHalfOfEachCodePageIsAsIconvHasIt)
{
    for (const jot::CodePage& listed : jot::code_pages()) {
        const jot::CodePage* page = jot::code_page_numbered(listed.number); // found by its number
        ASSERT_EQ(page, &listed) << listed.number;
        int number = page->number;
        std::string charset = "CP" + std::to_string(number);
        iconv_t convert = iconv_open("UTF-8", charset.c_str());
        ASSERT_NE(convert, iconv_t(-1)) << "the C library has no " << charset;
        for (int b = 0x80; b <= 0xFF; ++b) {
            std::string expected = iconv_of(convert, uint8_t(b));
            EXPECT_EQ(utf8(uint8_t(b), *page), expected) << charset << " byte 0x" << std::hex << b;
            uint16_t point = page->code_point(uint8_t(b)); // the PDF's glyphs are looked up by it
            std::string of_point =
                point < 0x800
                    ? std::string{char(0xC0 | point >> 6), char(0x80 | (point & 0x3F))}
                    : std::string{char(0xE0 | point >> 12), char(0x80 | (point >> 6 & 0x3F)),
                                  char(0x80 | (point & 0x3F))};
            EXPECT_EQ(of_point, expected) << charset << " code point of 0x" << std::hex << b;
        }
        iconv_close(convert);
    }
    EXPECT_EQ(utf8(0xFF), "\u00A0");
    EXPECT_EQ(utf8(0x80, *jot::code_page_numbered(uint32_t(869))), "\uFFFD")
        << "a byte a code page leaves undefined";
}

TEST(Glyphs, ACodePageIsNamedByItsNumberAlone)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"437", 437},   {"866", 866}, {"869", 869}, {"0866", 0}, {"", 0},     {"999", 0},
        {"abc", 0},     {"437x", 0},  {"-1", 0},    {" 437", 0}, {"437 ", 0}, {"+437", 0},
        {"4370000", 0}, {"862", 0},   {"864", 0},   {"874", 0},  {"0", 0},    {"4294967733", 0},
    };
    for (const auto& [text, number] : cases) {
        const jot::CodePage* page = jot::code_page_numbered(text.c_str());
        EXPECT_EQ(page != nullptr ? page->number : 0, number) << "'" << text << "'";
    }
}

// What a device is handed: each sheet's lines.
class Sheets final : public jot::SheetDevice {
  public:
    std::vector<std::vector<std::string>> sheets;
    bool open = false;

    void begin_sheet() override
    {
        EXPECT_FALSE(open);
        open = true;
        sheets.emplace_back();
    }
    void line(const uint8_t* cells, int n) override
    {
        EXPECT_TRUE(open);
        EXPECT_LE(n, jot::SHEET_COLUMNS);
        sheets.back().emplace_back(reinterpret_cast<const char*>(cells), size_t(n));
    }
    void end_sheet() override
    {
        EXPECT_TRUE(open);
        EXPECT_EQ(sheets.back().size(), size_t(jot::SHEET_LINES));
        open = false;
    }
};

// The sheets of a byte stream fed in pieces of at most piece bytes.
std::vector<std::vector<std::string>> sheets_fed(const std::string& bytes, size_t piece)
{
    Sheets device;
    jot::Paper paper(device);
    for (size_t at = 0; at < bytes.size(); at += piece)
        paper.feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                   std::min(piece, bytes.size() - at));
    paper.finish();
    EXPECT_FALSE(device.open);
    EXPECT_EQ(paper.sheets(), int(device.sheets.size()));
    return device.sheets;
}

// The sheets of a byte stream, which are the same however it is cut into
// pieces (a CR at the end of one piece, its LF at the start of the next).
std::vector<std::vector<std::string>> sheets_of(const std::string& bytes)
{
    auto sheets = sheets_fed(bytes, bytes.size() + 1);
    for (size_t piece : {1, 2, 3, 7})
        EXPECT_EQ(sheets_fed(bytes, piece), sheets) << "fed " << piece << " bytes at a time";
    return sheets;
}

// n lines of text, each ended by CR LF.
std::string lines(int n, const std::string& text = "x")
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text + "\r\n";
    return out;
}

TEST(Paper, LinesAndSheets)
{
    struct Case {
        const char* what;
        std::string bytes;
        size_t sheets;
    };
    const Case cases[] = {
        {"a line of its own", "x", 1},
        {"66 lines fill a sheet", lines(66), 1},
        {"the 67th line begins the next", lines(66) + "x", 2},
        {"a last sheet of spaces is no sheet", lines(66) + "          ", 1},
        {"nor one of empty lines", lines(66) + lines(3, ""), 1},
        {"but a sheet of blank lines between two is one", lines(66) + lines(66, "  ") + "x", 3},
        {"a full last sheet of blank lines is no sheet", lines(66) + lines(65, " ") + " ", 1},
        {"of two blank sheets at the end, the first is one", lines(66) + lines(66, "") + " ", 2},
        {"nothing at all", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheets_of(c.bytes).size(), c.sheets) << c.what;
}

TEST(Paper, CellsOfALine)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> first_lines;
    };
    const Case cases[] = {
        {"CR LF ends a line", "ab\r\ncd", {"ab", "cd"}},
        {"a lone CR or LF is a cell", "a\rb\nc\r", {"a\rb\nc\r"}},
        {"CR CR LF: the first CR is a cell", "a\r\r\nb", {"a\r", "b"}},
        {"a line past 80 cells is cut at 80", std::string(85, 'y'), {std::string(80, 'y')}},
        {"a whole line past 80 cells is cut at 80",
         std::string(85, 'w') + "\r\nz",
         {std::string(80, 'w'), "z"}},
        {"0x00 is a cell", std::string("a\0b", 3), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        auto sheets = sheets_of(c.bytes);
        ASSERT_EQ(sheets.size(), 1u) << c.what;
        for (size_t i = 0; i < c.first_lines.size(); ++i)
            EXPECT_EQ(sheets[0][i], c.first_lines[i]) << c.what;
        EXPECT_EQ(sheets[0][c.first_lines.size()], "")
            << c.what << ": the sheet fills with empty lines";
    }
}

TEST(Paper, ReportsSplitAtLine66WhereverANoteIs)
{
    // Long notes, and bodies of file line feeds that run past line 66: the
    // sheets hold the report's lines 66 at a time, a note split or not.
    std::vector<fixture::Note> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back({'L', "A" + std::to_string(i) + " long",
                         std::vector<std::string>(10, std::string(23, 'Q')), Length::long_note});
    notes.push_back(
        {'M', "A1 feeds", {std::string(20, '\n'), std::string(20, '\n'), std::string(20, '\n')}});
    std::string report = harness::run({"notes.jot"}, fixture::note_file(notes)).report;
    ASSERT_FALSE(report.empty());

    std::vector<std::string> report_lines;
    for (size_t from = 0;;) {
        size_t end = report.find("\r\n", from);
        report_lines.push_back(report.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
    // The report's last line is its margin: when it begins a sheet of its
    // own, that sheet is blank, and no sheet.
    size_t expected = (report_lines.size() + 65) / 66;
    bool last_blank = true;
    for (size_t i = (expected - 1) * 66; i < report_lines.size(); ++i)
        last_blank = last_blank && report_lines[i].find_first_not_of(' ') == std::string::npos;
    if (last_blank)
        --expected;
    auto sheets = sheets_of(report);
    ASSERT_EQ(sheets.size(), expected);
    for (size_t i = 0; i < report_lines.size() && i / 66 < expected; ++i)
        ASSERT_EQ(sheets[i / 66][i % 66], report_lines[i]) << "report line " << i + 1;
}

TEST(Utf8Text, LinesInUtf8WithTheirEndsTrimmed)
{
    std::string bytes =
        std::string("  \xC9\xCD\xBB  \0\0\r\n\x1B[2J\x7F\r\n", 18) + lines(70, "") + "z";
    CaptureText capture;
    {
        jot::Utf8Text text(capture, CP437);
        jot::Paper paper(text);
        paper.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        paper.finish();
    }
    std::string expected =
        "  ╔═╗\n←[2J⌂\n" + std::string(64 + 6, '\n') + "z\n" + std::string(59, '\n');
    EXPECT_EQ(capture.bytes, expected);
    for (char c : capture.bytes)
        EXPECT_TRUE(uint8_t(c) >= 0x20 || c == '\n') << "control byte " << int(c);
}

// A line is told printable many cells at a time: one cell that is not, at
// any place of a line of any length up to 80, is still shown by its glyph.
TEST(Utf8Text, OneUnprintableCellAnywhereOnALineIsShownByItsGlyph)
{
    for (int length : {1, 15, 16, 17, 31, 32, 33, 74, 80}) {
        for (int at = 0; at < length; ++at) {
            for (char odd : {'\x7F', '\x1B', '\xC9', '\x80', '\x1F'}) {
                std::string line(size_t(length), 'a');
                line[size_t(at)] = odd;
                CaptureText capture;
                {
                    jot::Utf8Text text(capture, CP437);
                    jot::Paper paper(text);
                    std::string fed = line + "\r\n";
                    paper.feed(reinterpret_cast<const uint8_t*>(fed.data()), fed.size());
                    paper.finish();
                }
                std::string expected = std::string(size_t(at), 'a') + utf8(uint8_t(odd)) +
                                       std::string(size_t(length - at - 1), 'a') + "\n";
                ASSERT_EQ(capture.bytes.substr(0, expected.size()), expected)
                    << "length " << length << ", byte " << int(uint8_t(odd)) << " at " << at;
            }
        }
    }
}

// The utf8 text of lines by the rule itself, a cell at a time: the blanks
// at each line's end dropped, every other cell by its glyph, then LF.
class PlainText final : public jot::SheetDevice {
  public:
    std::string bytes;

    void begin_sheet() override {}
    void line(const uint8_t* cells, int n) override
    {
        while (n > 0 && (cells[n - 1] == ' ' || cells[n - 1] == '\0'))
            --n;
        for (int k = 0; k < n; ++k)
            bytes += utf8(cells[k]);
        bytes += '\n';
    }
    void end_sheet() override {}
};

// What the utf8 device makes of a report, and what the rule makes of it.
// The device is followed by bytes it must never write, which are checked.
std::pair<std::string, std::string> utf8_and_plain(const std::string& report)
{
    CaptureText capture;
    PlainText plain;
    {
        struct Guarded {
            jot::Utf8Text text;
            uint8_t after[512] = {};
        } device{jot::Utf8Text(capture, CP437)};
        jot::Paper paper(device.text);
        paper.feed(reinterpret_cast<const uint8_t*>(report.data()), report.size());
        paper.finish();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(device.after), sizeof device.after),
                  std::string(sizeof device.after, '\0'))
            << "written past the device's block";
        jot::Paper plain_paper(plain);
        plain_paper.feed(reinterpret_cast<const uint8_t*>(report.data()), report.size());
        plain_paper.finish();
    }
    return {capture.bytes, plain.bytes};
}

// Lines of every length up to 80 with every end of blanks: the device drops
// them eight cells at a time and copies sixteen at a time, and a line must
// come out as the rule has it whatever its length and its blanks' mix.
TEST(Utf8Text, EveryLengthWithEveryEndOfBlanks)
{
    const std::string ends[] = {
        "",
        " ",
        std::string(1, '\0'),
        std::string(" \0 ", 3),
        std::string(8, ' '),
        std::string(9, ' '),
        std::string("\0\0 \0       \0        ", 20),
        std::string(40, ' '),
    };
    // Cells of printable ASCII, and cells of every byte but the blanks, the
    // last of them one of the bytes nearest to being blank.
    const char last_cells[] = {'\x80', '\xA0', '\xDF', '\xFF', '\x7F', '\x01', '!', '~'};
    for (int alphabet : {0x7E - 0x21 + 1, 0xFF - 0x21 + 1}) {
        for (const std::string& blank_end : ends) {
            std::string report;
            for (int length = 0; length <= 80; ++length) {
                std::string line;
                for (int k = 0; k < length; ++k) // inner spaces too
                    line += k % 9 == 4 ? ' ' : char(0x21 + (k * 7 + length) % alphabet);
                if (alphabet > 0x7E - 0x21 + 1 && length > 0)
                    line.back() = last_cells[length % sizeof last_cells];
                report += (line + blank_end).substr(0, 80) + "\r\n";
            }
            auto [text, plain] = utf8_and_plain(report);
            EXPECT_EQ(text, plain) << fixture::first_difference(plain, text);
        }
    }
}

// The device's block fills many times over within a sheet of lines of box
// drawing, three bytes a cell, among lines of ASCII, and is handed on at
// each sheet's end: nothing is lost, doubled or put out of order.
TEST(Utf8Text, TextLongerThanItsBlockComesWholeAndInOrder)
{
    std::string report;
    for (int i = 0; i < 30; ++i)
        report += std::string(80, '\xCD') + "\r\n"; // the longest text a line has
    for (int i = 0; i < 300; ++i) {
        std::string line(size_t(i % 81), char(i % 3 == 0 ? 0xCD : 'a' + i % 26));
        if (i % 7 == 0 && !line.empty())
            line[line.size() / 2] = '\xC9';
        report += line + "\r\n";
    }
    auto [text, plain] = utf8_and_plain(report);
    ASSERT_GT(text.size(), 3 * 4096u);
    EXPECT_EQ(text, plain) << fixture::first_difference(plain, text);
}

} // namespace
