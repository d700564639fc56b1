// End-to-end: the output devices. utf8 is the paper's text; pdf has one
// page for each sheet, in the font it embeds, with that text in it; the
// terminal gets utf8 unless asked otherwise; every failure is said and
// leaves no file. The pdf cases need poppler-utils and qpdf, and the PDF
// module; without them they are skipped, with the reason.

#include "cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::joined;
using e2e::pdf_missing;
using e2e::report_of;
using e2e::sample;
using e2e::spacing_aside;
using e2e::utf8_sheets;
using fixture::first_difference;

namespace {

TEST_F(Cli, Utf8IsThePapersText)
{
    for (const auto& [name, bytes, kind] : write_fixtures()) {
        process::Result result = run({"-T", "utf8", "-o", "-", name, kind});
        std::string expected = "\n" + joined(utf8_sheets(report_of(bytes, name, kind)));
        EXPECT_EQ(result.out, expected) << name << "\n" << first_difference(expected, result.out);
        EXPECT_EQ(result.status, 0) << result.err;
        for (size_t k = 1; k < result.out.size(); ++k)
            ASSERT_TRUE(uint8_t(result.out[k]) >= 0x20 || result.out[k] == '\n')
                << name << ": byte " << int(uint8_t(result.out[k])) << " at " << k;
    }
}

TEST_F(Cli, TheTerminalGetsUtf8)
{
    // A terminal is told by the descriptor the report goes to, however it
    // is named: utf8 by default, raw only when asked for, a PDF never.
    // Under a pseudo-terminal (script), whose line discipline may add a CR
    // before each LF: the CRs are left out on both sides.
    auto without_cr = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    };
    write("notes.jot", sample());
    const std::string utf8 = "\n" + joined(utf8_sheets(report_of(sample(), "notes.jot")));
    const std::string raw = "\n" + report_of(sample(), "notes.jot");
    const std::string refused = "jotprint: will not write a PDF to a terminal";
    struct Case {
        std::string options;
        std::string shown; // what the terminal shows, or the refusal
    };
    const Case cases[] = {
        {"-o -", utf8},
        {"-o /dev/stdout", utf8},
        {"-o /proc/self/fd/1", utf8},
        {"-o /dev/tty", utf8},
        {"-T utf8 -o /dev/tty", utf8},
        {"-T raw -o -", raw},
        {"-T raw -o /dev/tty", raw},
        {"-T pdf -o -", refused},
        {"-T pdf -o /dev/stdout", refused},
        {"-T pdf -o /dev/tty", refused},
    };
    for (const Case& c : cases) {
        process::Result shown = on_terminal(process::binary() + " " + c.options + " notes.jot");
        if (c.shown == refused) {
            EXPECT_EQ(shown.status, 2) << c.options;
            EXPECT_NE(shown.out.find(refused), std::string::npos) << c.options << ": " << shown.out;
            EXPECT_EQ(shown.out.find("%PDF"), std::string::npos) << c.options;
        } else {
            EXPECT_EQ(shown.status, 0) << c.options;
            EXPECT_EQ(shown.out, without_cr(c.shown))
                << c.options << "\n"
                << first_difference(without_cr(c.shown), shown.out);
        }
    }
}

TEST_F(Cli, PdfHasAPageForEachSheetWithItsText)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    for (const auto& [name, bytes, kind] : write_fixtures()) {
        process::Result result = run({"-T", "pdf", "--paper=letter", "-o", "out.pdf", name, kind});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> sheets = utf8_sheets(report_of(bytes, name, kind));

        process::Result info = process::run_program("pdfinfo", {"out.pdf"}, options_);
        EXPECT_NE(info.out.find("Pages:           " + std::to_string(sheets.size()) + "\n"),
                  std::string::npos)
            << name << "\n"
            << info.out;
        EXPECT_NE(info.out.find("Title:           " + name + "\n"), std::string::npos);
        EXPECT_NE(info.out.find("Creator:         jotprint " JOTPRINT_VERSION "\n"),
                  std::string::npos);
        EXPECT_NE(info.out.find("Page size:       612 x 792 pts (letter)"), std::string::npos);

        process::Result fonts = process::run_program("pdffonts", {"out.pdf"}, options_);
        EXPECT_NE(fonts.out.find("+DejaVuSansMono"), std::string::npos) << fonts.out;
        EXPECT_NE(fonts.out.find("yes yes yes"), std::string::npos) << "embedded, subset, mapped";

        for (size_t page = 1; page <= sheets.size(); ++page) {
            std::string k = std::to_string(page);
            process::Result text = process::run_program(
                "pdftotext", {"-layout", "-f", k, "-l", k, "out.pdf", "-"}, options_);
            EXPECT_EQ(spacing_aside(text.out), spacing_aside(sheets[page - 1]))
                << name << " page " << page;
        }
        process::Result check = process::run_program("qpdf", {"--check", "out.pdf"}, options_);
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

TEST_F(Cli, BoxDrawingJoinsOnThePage)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    // A frame of single lines, its rows on report lines 8 to 11: a line feed
    // opens each text line, so that every row starts at the margin (and the
    // body stays within one 64-column line, which no break cuts).
    std::string top = "\n\xDA" + std::string(10, '\xC4') + "\xBF";
    std::string middle = "\n\xB3" + std::string(10, '\xFF') + "\xB3";
    std::string bottom = "\n\xC0" + std::string(10, '\xC4') + "\xD9";
    std::string greek = "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF";
    std::string signs = "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xFB\xFC\xFD \xB0\xB1\xB2\xDB";
    std::string letters = "\x80\x81\x82\x83\x84\x85\x86\x87 \x8E\x8F\x90\x99\x9A\xA4\xA5";
    write("frame.jot", fixture::note_file({{'L', "A1 Frame", {top, middle, middle, bottom}},
                                           {'L', "B2 Code page 437", {greek, signs, letters}}}));
    ASSERT_EQ(run({"-T", "pdf", "--paper=letter", "-o", "frame.pdf", "frame.jot"}).status, 0);

    // The page at 200 dots an inch to measure, and its top at 75 as a
    // picture for a person (the README's), kept beside the tests.
    fs::path png = fs::path(process::binary()).parent_path() / "tests" / "frame";
    ASSERT_EQ(process::run_program("pdftoppm",
                                   {"-r", "200", "-gray", "-f", "1", "-l", "1", "-singlefile",
                                    "frame.pdf", png.string()},
                                   options_)
                  .status,
              0);
    process::run_program("pdftoppm",
                         {"-r", "75", "-f", "1", "-l", "1", "-singlefile", "-png", "-x", "0", "-y",
                          "0", "-W", "638", "-H", "260", "frame.pdf", png.string()},
                         options_);
    std::string pgm = e2e::read_file(png.string() + ".pgm");
    ASSERT_EQ(pgm.substr(0, 3), "P5\n");
    int width = 0, height = 0, top_of_data = 0;
    ASSERT_EQ(sscanf(pgm.c_str(), "P5\n%d %d\n255\n%n", &width, &height, &top_of_data), 2);
    auto dark = [&](int x, int y) {
        return uint8_t(pgm[size_t(top_of_data) + size_t(y) * size_t(width) + size_t(x)]) < 128;
    };

    // Letter is 612 by 792 points: the 576 by 792 point sheet, with the
    // 0.984 points its glyphs reach past its first and last lines, is scaled
    // to lie a quarter inch (18 points) inside the paper's top and bottom,
    // and centred. The frame's left side is column 11, a tenth of an inch
    // each; its rows are lines 8 to 11, a sixth of an inch each.
    const double reach = (12 * (1901.0 + 483.0) / 2048 - 12) / 2;
    const double scale = 756.0 / (792 + 2 * reach), left = (612 - 576 * scale) / 2,
                 top_edge = (792 - 792 * scale) / 2;
    const double dots = 200.0 / 72; // a point's dots
    auto x_at = [&](double column) { return int((left + column * 7.2 * scale) * dots); };
    auto y_at = [&](double line) { return int((top_edge + line * 12 * scale) * dots); };
    int left_x = x_at(10.5);
    int right_x = x_at(21.5);
    int first_y = y_at(7.5);
    int last_y = y_at(10.5);
    for (int side_x : {left_x, right_x}) {
        int joined_at = -1;
        for (int x = side_x - 8; x <= side_x + 8 && joined_at < 0; ++x) {
            bool all_dark = true;
            for (int y = first_y; y <= last_y && all_dark; ++y)
                all_dark = dark(x, y);
            if (all_dark)
                joined_at = x;
        }
        EXPECT_GE(joined_at, 0) << "a gap in the side of the frame near x = " << side_x << " (see "
                                << png.string() << ".png)";
    }
    for (int x = left_x + 4; x < right_x - 4; ++x) {
        bool top_dark = false;
        for (int y = y_at(7.2); y <= y_at(7.8) && !top_dark; ++y)
            top_dark = dark(x, y);
        ASSERT_TRUE(top_dark) << "a gap in the top of the frame at x = " << x;
    }
}

TEST_F(Cli, DeviceFailuresAreSaidAndLeaveNoFile)
{
    write("notes.jot", sample());
    write("old.pdf", "old");
    struct Failure {
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string err_starts;
        bool needs_pdf;
    };
    const Failure cases[] = {
        {{"-T", "ps", "-o", "old.pdf", "notes.jot"},
         {},
         "jotprint: bad command line: unknown device ps (the devices are raw, utf8, pdf, json, csv "
         "and markdown)\n",
         false},
        {{"-T", "pdf", "--paper=b99", "-o", "old.pdf", "notes.jot"},
         {},
         "jotprint: cannot make a PDF: unknown paper b99 (the papers are ",
         true},
    };
    std::string missing = pdf_missing();
    for (const Failure& c : cases) {
        if (c.needs_pdf && !missing.empty())
            continue;
        process::Options options = options_;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        process::Result result = process::run(c.args, options);
        EXPECT_EQ(result.status, 2) << c.args[1];
        EXPECT_EQ(result.err.rfind(c.err_starts, 0), 0u) << result.err;
        EXPECT_EQ(read("old.pdf"), "old");
        EXPECT_EQ(listing(), "notes.jot old.pdf ");
    }

    // A program whose modules are looked for where there are none.
    process::Result alone = process::run_program(
        lone_binary(folder_).string(), {"-T", "pdf", "-o", "new.pdf", "notes.jot"}, options_);
    EXPECT_EQ(alone.status, 2);
    EXPECT_EQ(alone.err, "jotprint: cannot make a PDF: the PDF module jotprint-pdf.so is not "
                         "installed\n");
    EXPECT_FALSE(fs::exists(folder_ / "new.pdf"));
}

TEST_F(Cli, TheModuleIsFoundWhereItIsInstalled)
{
    // Where the build was configured to install it, which the program knows,
    // wherever the program is: made, in a mount namespace of the test's
    // own, in a small file system over the nearest part of that folder that
    // stands.
    if (std::string missing = e2e::pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    if (std::string missing = e2e::needs_root(); !missing.empty())
        GTEST_SKIP() << missing;
    const fs::path installed = JOTPRINT_INSTALLED_MODULES;
    fs::path standing = installed;
    while (!fs::exists(standing))
        standing = standing.parent_path();
    if (standing == "/" || standing == "/usr")
        GTEST_SKIP() << "the modules' folder " << installed << " has no part to hide but "
                     << standing;
    write("notes.jot", sample());
    fs::path alone = lone_binary(folder_);
    options_.env["JOTPRINT_MODULE_DIR"] = std::nullopt;
    const std::string module = (fs::path(process::binary()).parent_path() / "jotprint-pdf.so");
    for (bool there : {true, false}) {
        std::string place = "mount -t tmpfs -o size=16m tmpfs \"$1\" && mkdir -p \"$2\" && " +
                            std::string(there ? "cp \"$3\" \"$2\"/ && " : "") +
                            "shift 3 && exec \"$@\"";
        process::Result made = process::run_program(
            "unshare",
            {"-m", "sh", "-c", place, "sh", standing.string(), installed.string(), module,
             alone.string(), "-T", "pdf", "-o", "new.pdf", "notes.jot"},
            options_);
        if (there) {
            EXPECT_EQ(made.status, 0) << made.err;
            EXPECT_EQ(read("new.pdf").rfind("%PDF-", 0), 0u);
        } else {
            EXPECT_EQ(made.status, 2);
            EXPECT_EQ(made.err, "jotprint: cannot make a PDF: the PDF module jotprint-pdf.so is "
                                "not installed\n");
        }
        fs::remove(folder_ / "new.pdf");
    }
}

} // namespace
