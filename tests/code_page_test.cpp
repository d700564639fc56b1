// End-to-end: the code pages. Notes written on PCs outside the United
// States come out in their own letters on every device that shows glyphs
// (utf8, pdf, json, csv, markdown) when their code page is named, by
// --code-page or JOTPRINT_CODE_PAGE; every byte is shown as the C
// library's iconv reads it; raw keeps the bytes; a code page that is none
// is a usage error; and the fonts draw every glyph of every code page.

#include "cli_fixture.h"

#include <sstream>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::pdf_missing;
using e2e::report_of;
using e2e::spacing_aside;
using e2e::text_of_report;
using e2e::written_in;
using fixture::first_difference;

namespace {

const fs::path READ_BACK = fs::path(JOTPRINT_TESTS_DIR) / "data" / "read_back.py";

// A note as a PC of a code page wrote it: its title and body in that code
// page's letters (here in UTF-8).
struct Written {
    int code_page;
    std::string title;
    std::string body;
};

const Written WRITTEN[] = {
    {866, "Привет, мир", "Съешь же ещё этих мягких французских булок"},
    {850, "Não há pão", "Ação, coração e informação"},
    {852, "Zażółć gęślą jaźń", "Příliš žluťoučký kůň úpěl ďábelské ódy"},
    {865, "Smørrebrød på Ærø", "Blåbærsyltetøy og rødgrød med fløde"},
    {737, "Καλημέρα", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία"},
    {857, "Çalışma", "Pijamalı hasta yağız şoföre çabucak güvendi"},
};

// The text lines of a body: its words, as many as fit a line of 23 bytes.
std::vector<std::string> text_lines(const std::string& body)
{
    std::vector<std::string> lines{""};
    std::istringstream words(body);
    for (std::string word; words >> word;) {
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 23)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

// A note file of what a PC wrote: a kind L note with a reference, and a
// kind T note, whose title is its whole header.
std::string written_file(const Written& w)
{
    std::string title = written_in(w.title, w.code_page);
    std::vector<std::string> lines = text_lines(written_in(w.body, w.code_page));
    return fixture::note_file({{'L', "A1 " + title, lines}, {'T', title, lines}});
}

// What read_back.py must give back of a written file's notes as data.
std::string read_back_of(const Written& w, const std::string& format)
{
    auto b64 = e2e::base64;
    if (format == "markdown")
        return "name " + b64("NOTES.JOT") + "\nnote " + b64("L A1 " + w.title) + " " + b64(w.body) +
               "\nnote " + b64("T " + w.title) + " " + b64(w.body) + "\n";
    std::string notes = "note " + b64("L") + " " + b64("A1") + " " + b64(w.title) + " " +
                        b64(w.body) + "\nnote " + b64("T") + " " + b64("") + " " + b64(w.title) +
                        " " + b64(w.body) + "\n";
    if (format == "csv")
        return notes;
    return "name " + b64("NOTES.JOT") + "\nleft_out 0\n" + notes;
}

TEST_F(Cli, NotesComeOutInTheLettersTheyWereWrittenIn)
{
    for (const char* program : {"python3", "cmark"})
        if (std::string missing = e2e::needs_program(program, program); !missing.empty())
            GTEST_SKIP() << missing;
    std::string no_pdf = pdf_missing();
    for (const Written& w : WRITTEN) {
        SCOPED_TRACE("code page " + std::to_string(w.code_page) + ": " + w.title);
        std::string bytes = written_file(w);
        write("notes.jot", bytes);
        const std::string number = std::to_string(w.code_page);
        const std::string option = "--code-page=" + number;
        options_.env["JOTPRINT_CODE_PAGE"] = std::nullopt;

        // The notes as data, read back by real readers.
        for (const char* format : {"json", "csv", "markdown"}) {
            ASSERT_EQ(run({"-T", format, option, "-o", "out", "notes.jot"}).status, 0) << format;
            process::Result back =
                process::run_program("python3", {READ_BACK.string(), format, "out"}, options_);
            EXPECT_EQ(back.out, read_back_of(w, format)) << format << "\n" << back.err;
        }

        // The report's text, and its PDF.
        process::Result text = run({"-T", "utf8", option, "-o", "-", "notes.jot"});
        EXPECT_EQ(text.status, 0) << text.err;
        for (const std::string& line :
             {"          L          A1 " + w.title + "\n", "          T          " + w.title + "\n",
              "          " + w.body + "\n"})
            EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
        if (no_pdf.empty()) {
            ASSERT_EQ(run({"-T", "pdf", option, "-o", "out.pdf", "notes.jot"}).status, 0);
            process::Result pdf =
                process::run_program("pdftotext", {"-layout", "out.pdf", "-"}, options_);
            EXPECT_EQ(spacing_aside(pdf.out), spacing_aside(text.out.substr(1)));
        }

        // The environment names the code page where the option does not;
        // the option, where both do.
        options_.env["JOTPRINT_CODE_PAGE"] = number;
        EXPECT_EQ(run({"-T", "utf8", "-o", "-", "notes.jot"}).out, text.out);
        EXPECT_EQ(run({"-T", "utf8", "--code-page=437", "-o", "-", "notes.jot"}).out,
                  "\n" + text_of_report(report_of(bytes, "notes.jot"), 437));
        options_.env["JOTPRINT_CODE_PAGE"] = "";
        EXPECT_EQ(run({"-T", "utf8", "-o", "-", "notes.jot"}).out,
                  "\n" + text_of_report(report_of(bytes, "notes.jot"), 437))
            << "without a code page, 437";

        // The raw report is the bytes, whatever the code page.
        options_.env["JOTPRINT_CODE_PAGE"] = number;
        for (const std::vector<std::string>& raw :
             {std::vector<std::string>{option, "-o", "raw.out", "notes.jot"},
              {"-T", "raw", "--code-page=869", "-o", "raw.out", "notes.jot"}}) {
            ASSERT_EQ(run(raw).status, 0);
            EXPECT_EQ(read("raw.out"), report_of(bytes, "notes.jot"));
        }
    }
}

TEST_F(Cli, EveryByteIsShownAsIconvReadsIt)
{
    // Every byte from 0x01 to 0xFF, in kind T titles and bodies, in code
    // pages with letters, box drawing, and bytes they leave undefined.
    std::string no_pdf = pdf_missing();
    const e2e::Fixture every_byte = e2e::fixtures()[3];
    write(every_byte.name, every_byte.bytes);
    std::string report = report_of(every_byte.bytes, every_byte.name);
    for (int code_page : {437, 850, 857, 866, 869}) {
        SCOPED_TRACE("code page " + std::to_string(code_page));
        const std::string option = "--code-page=" + std::to_string(code_page);
        process::Result text = run({"-T", "utf8", option, "-o", "-", every_byte.name});
        std::string expected = "\n" + text_of_report(report, code_page);
        EXPECT_EQ(text.out, expected) << first_difference(expected, text.out);
        if (!no_pdf.empty())
            continue;
        ASSERT_EQ(run({"-T", "pdf", option, "-o", "out.pdf", every_byte.name}).status, 0);
        process::Result pdf =
            process::run_program("pdftotext", {"-layout", "out.pdf", "-"}, options_);
        EXPECT_EQ(spacing_aside(pdf.out), spacing_aside(expected));
    }
}

TEST_F(Cli, ACodePageThatIsNoneIsRefusedWithTheList)
{
    write("notes.jot", e2e::sample());
    const std::string list = "(the code pages are 437, 737, 775, 850, 852, 855, 857, 858, 860, "
                             "861, 863, 865, 866 and 869)\n";
    const std::string usage = e2e::USAGE;
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> environment; // JOTPRINT_CODE_PAGE
        std::string err;
    };
    const Case cases[] = {
        {{"--code-page=999"}, {}, "bad command line: unknown code page 999 " + list + usage},
        {{"--code-page=abc"}, {}, "bad command line: unknown code page abc " + list + usage},
        {{"--code-page="}, {}, "bad command line: no code page given " + list + usage},
        {{"--code-page", ""}, {}, "bad command line: no code page given " + list + usage},
        {{"--code-page=437x"}, {}, "bad command line: unknown code page 437x " + list + usage},
        {{"--code-page", "-1"}, {}, "bad command line: unknown code page -1 " + list + usage},
        {{"--code-page=862"}, {}, "bad command line: unknown code page 862 " + list + usage},
        {{"--code-page=8\x1b[2J"},
         {},
         "bad command line: unknown code page 8\\033[2J " + list + usage},
        {{"--code-page=999"}, "866", "bad command line: unknown code page 999 " + list + usage},
        {{}, "999", "JOTPRINT_CODE_PAGE: unknown code page 999 " + list},
        {{}, "cp866", "JOTPRINT_CODE_PAGE: unknown code page cp866 " + list},
        {{"-T", "raw"}, "437x", "JOTPRINT_CODE_PAGE: unknown code page 437x " + list},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (const char* arg : {"-o", "out.txt", "notes.jot"})
            args.push_back(arg);
        options_.env["JOTPRINT_CODE_PAGE"] = c.environment;
        process::Result result = run(args);
        EXPECT_EQ(result.status, 2) << args[0];
        EXPECT_EQ(result.err, "jotprint: " + c.err) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_FALSE(fs::exists(folder_ / "out.txt")) << args[0];
    }
}

// The code points a font has a glyph for, as fc-query lists its charset.
std::vector<std::pair<unsigned, unsigned>> charset_of(const fs::path& font)
{
    process::Result query =
        process::run_program("fc-query", {"--format=%{charset}", font.string()});
    std::vector<std::pair<unsigned, unsigned>> ranges;
    std::istringstream listed(query.out);
    for (std::string range; listed >> range;) {
        size_t dash = range.find('-');
        unsigned from = unsigned(std::stoul(range.substr(0, dash), nullptr, 16));
        unsigned to = dash == std::string::npos
                          ? from
                          : unsigned(std::stoul(range.substr(dash + 1), nullptr, 16));
        ranges.push_back({from, to});
    }
    return ranges;
}

TEST_F(Cli, TheFontDrawsEveryGlyphOfEveryCodePage)
{
    if (std::string missing = e2e::needs_program("fc-query", "fontconfig"); !missing.empty())
        GTEST_SKIP() << missing;
    // The PDF's font, as installed (the page's, cut down from it, is held
    // to it by ThePagesFontHasEveryGlyphAndTheLicence).
    for (const fs::path& font : {fs::path("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")}) {
        if (!fs::exists(font))
            GTEST_SKIP() << font << " is not installed (apt-get install fonts-dejavu-core)";
        auto ranges = charset_of(font);
        ASSERT_FALSE(ranges.empty()) << font;
        for (const jot::CodePage& page : jot::code_pages()) {
            for (int byte = 0x01; byte <= 0xFF; ++byte) {
                unsigned point = page.code_point(uint8_t(byte));
                bool drawn = std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
                    return point >= r.first && point <= r.second;
                });
                EXPECT_TRUE(drawn)
                    << font.filename() << " has no glyph for U+" << std::hex << point << ", byte 0x"
                    << byte << " of code page " << std::dec << page.number;
            }
        }
    }
}

} // namespace
