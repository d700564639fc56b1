// End-to-end: the pdf device's paper, font and failures. Each sheet lies
// inside the paper's quarter-inch margins, centred, at full size where it
// fits and scaled down evenly where it does not; the paper is named as
// libpaper or a print queue names it; the title is valid UTF-8 whatever the
// note file's name; the font is found where it is installed, else by
// fontconfig; every failure is one line, its names shown as ls -b shows
// them. The cases need poppler-utils, qpdf and the PDF module; without
// them they are skipped, with the reason.

#include "cli_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace fs = std::filesystem;
using e2e::Cli;
using e2e::Page;
using e2e::pdf_missing;
using e2e::read_file;
using e2e::report_of;
using e2e::utf8_sheets;
using e2e::Word;

namespace {

constexpr double CELL = 7.2;  // points: a tenth of an inch
constexpr double LINE = 12.0; // points: a sixth of an inch

// A run of characters on a sheet without a space: where it starts, in
// lines and cells from the sheet's top left, and its length in cells.
struct CellRun {
    int line, column, length;
    std::string text;
};

// The runs of an ASCII sheet of the utf8 device, line by line, left to right.
std::vector<CellRun> runs_of(const std::string& sheet)
{
    std::vector<CellRun> runs;
    int line = 0, column = 0;
    for (char c : sheet) {
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        if (c != ' ') {
            if (column == 0 || runs.empty() || runs.back().line != line ||
                runs.back().column + runs.back().length != column)
                runs.push_back({line, column, 0, ""});
            ++runs.back().length;
            runs.back().text += c;
        }
        ++column;
    }
    return runs;
}

// A report that fills sheets: notes of ten full lines, past a page.
std::string long_notes()
{
    std::vector<std::string> full(10, std::string(23, 'Q'));
    std::vector<fixture::Note> notes;
    for (int i = 0; i < 12; ++i)
        notes.push_back(
            {'L', "A" + std::to_string(12 - i) + " note", full, fixture::Length::long_note});
    return fixture::note_file(notes);
}

TEST_F(Cli, PdfSheetLiesInsideTheMarginsCentredAndScaledEvenly)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("long.jot", long_notes());
    std::vector<std::string> sheets = utf8_sheets(report_of(long_notes(), "long.jot"));
    ASSERT_GE(sheets.size(), 2u);

    // The sheet is 576 by 792 points; the paper's edges keep 18 points each,
    // from the glyphs too, whose box (DejaVu Sans Mono's, 1.164 of its 12
    // points) reaches 0.984 points past the first and the last line.
    const double reach = (12 * (1901.0 + 483.0) / 2048 - 12) / 2;
    struct Paper {
        const char* name;
        double width, height; // points
        double scale;         // of the sheet on it
    };
    const Paper papers[] = {
        {"letter", 612, 792, 756.0 / (792 + 2 * reach)}, // too short: scaled to its height
        {"a4", 595.276, 841.89, 559.276 / 576},          // too narrow: scaled to its width
        {"legal", 612, 1008, 1},                         // the sheet fits at full size
        {"a5", 419.528, 595.276, 383.528 / 576},         // smaller than the sheet both ways
        {"11x17", 792, 1224, 1},                         // larger both ways
    };
    for (const Paper& paper : papers) {
        SCOPED_TRACE(paper.name);
        process::Result made =
            run({"-T", "pdf", "--paper=" + std::string(paper.name), "-o", "out.pdf", "long.jot"});
        ASSERT_EQ(made.status, 0) << made.err;
        process::Result bbox =
            process::run_program("pdftotext", {"-bbox", "out.pdf", "-"}, options_);
        std::vector<Page> pages = e2e::pdf_pages(bbox.out);
        ASSERT_EQ(pages.size(), sheets.size());

        const double s = paper.scale;
        const double left = (paper.width - 576 * s) / 2, top = (paper.height - 792 * s) / 2;
        for (size_t k = 0; k < pages.size(); ++k) {
            const Page& page = pages[k];
            EXPECT_NEAR(page.width, paper.width, 0.01);
            EXPECT_NEAR(page.height, paper.height, 0.01);

            // Every glyph's box (which reaches a little above and below its
            // line) is well inside the paper.
            for (const Word& w : page.words) {
                EXPECT_GE(w.x_min, 14) << w.text;
                EXPECT_GE(w.y_min, 14) << w.text;
                EXPECT_LE(w.x_max, paper.width - 14) << w.text;
                EXPECT_LE(w.y_max, paper.height - 14) << w.text;
            }

            // Every word is where its cells are on the sheet, so placed.
            std::vector<CellRun> want = runs_of(sheets[k]);
            std::vector<std::pair<int, Word>> got;
            for (const Word& w : page.words)
                got.push_back({int(std::floor(((w.y_min + w.y_max) / 2 - top) / (LINE * s))), w});
            std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second.x_min < b.second.x_min;
            });
            ASSERT_EQ(got.size(), want.size()) << "page " << k + 1;
            for (size_t n = 0; n < want.size(); ++n) {
                const CellRun& r = want[n];
                const Word& w = got[n].second;
                ASSERT_EQ(got[n].first, r.line) << "page " << k + 1 << ": " << r.text;
                EXPECT_EQ(w.text, r.text);
                EXPECT_NEAR(w.x_min, left + r.column * CELL * s, 0.25) << r.text;
                EXPECT_NEAR(w.x_max, left + (r.column + r.length) * CELL * s, 0.25) << r.text;
                EXPECT_NEAR((w.y_min + w.y_max) / 2, top + (r.line + 0.5) * LINE * s, 0.5)
                    << r.text;
            }
        }
    }
}

// The papers an unknown paper's message lists, each by its name as libpaper
// spells it; empty when the message is not "unknown paper ... (the papers
// are LIST, and media names such as iso_a4_210x297mm)".
std::vector<std::string> papers_listed(const std::string& err)
{
    const std::string from = " (the papers are ", to = ", and media names such as "
                                                       "iso_a4_210x297mm)\n";
    size_t at = err.find(from);
    if (at == std::string::npos || err.size() < to.size() ||
        err.compare(err.size() - to.size(), to.size(), to) != 0)
        return {};
    std::string list = err.substr(at + from.size(), err.size() - to.size() - at - from.size());
    std::vector<std::string> names;
    for (size_t start = 0, comma;; start = comma + 2) {
        comma = list.find(", ", start);
        names.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            return names;
    }
}

// The module's failures, and the paper file's: each one line, its names
// shown as ls -b shows them; nothing written, nothing left behind. An
// unknown paper's message lists each paper libpaper knows once, as it
// spells them.
TEST_F(Cli, PdfFailuresAreOneLineWithTheirNamesShownSafely)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    write("old.pdf", "old");
    write("b99", "# the paper\n  b99 a4\n");
    write("large", std::string(4097, ' ') + "a4\n");
    fs::create_directory(folder_ / "folder");
    fs::create_directory(folder_ / "config"); // the user's, for libpaper 2
    write("config/papersize", "b99\n");
    const std::string listed = listing();
    const std::string papers = " (the papers are ";
    const std::string here = folder_.string() + "/";
    using Env = std::map<std::string, std::optional<std::string>>;
    struct Case {
        std::string paper; // --paper's name, if any
        Env env;           // beyond no PAPERSIZE, and a user's folder with no papersize file
        std::string err;   // what it starts with
    };
    std::vector<Case> cases = {
        {"b99", {}, "unknown paper b99" + papers},
        {"\x1b[31m\\x\xc3\xa9\xff\xc2\x85\x7f",
         {}, // controls, a backslash, é, a bad byte
         "unknown paper \\033[31m\\\\x\xc3\xa9\\377\\302\\205\\177" + papers},
        {"", {{"PAPERSIZE", "\x01zz"}}, "unknown paper \\001zz, from PAPERSIZE" + papers},
        {"", {{"PAPERSIZE", ""}}, "unknown paper \"\", from PAPERSIZE" + papers},
    };
    if (JOTPRINT_LIBPAPER == 1) {
        const Case paperconf[] = {
            {"",
             {{"PAPERCONF", here + "b99"}},
             "unknown paper b99, from PAPERCONF=" + here + "b99" + papers},
            {"", {{"PAPERCONF", "/dev/zero"}}, "PAPERCONF=/dev/zero is not a regular file\n"},
            {"",
             {{"PAPERCONF", here + "folder"}},
             "PAPERCONF=" + here + "folder is not a regular file\n"},
            {"",
             {{"PAPERCONF", here + "large"}},
             "PAPERCONF=" + here + "large is larger than 4 KiB\n"},
            {"",
             {{"PAPERCONF", here + "none\n"}},
             "PAPERCONF=" + here + "none\\012: No such file or directory\n"},
        };
        cases.insert(cases.end(), std::begin(paperconf), std::end(paperconf));
    } else {
        cases.push_back({"",
                         {{"XDG_CONFIG_HOME", here + "config"}},
                         "unknown paper b99, from a papersize file" + papers});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        process::Options options = options_;
        options.env = c.env;
        options.env.try_emplace("PAPERSIZE", std::nullopt);
        options.env.try_emplace("XDG_CONFIG_HOME", here + "folder");
        std::vector<std::string> args = {"-T", "pdf", "-o", "old.pdf", "notes.jot"};
        if (!c.paper.empty())
            args.insert(args.begin() + 2, "--paper=" + c.paper);
        process::Result result = process::run(args, options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("jotprint: cannot make a PDF: " + c.err, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        if (c.err.find(papers) != std::string::npos) {
            EXPECT_FALSE(papers_listed(result.err).empty()) << result.err;
        }
        EXPECT_EQ(read("old.pdf"), "old");
        EXPECT_EQ(listing(), listed);
    }

    // The list: A4 and Letter among them, in whatever case, and no name twice.
    std::vector<std::string> names =
        papers_listed(run({"-T", "pdf", "--paper=b99", "-o", "old.pdf", "notes.jot"}).err);
    std::set<std::string> lower;
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        EXPECT_TRUE(lower.insert(name).second) << name << " is listed twice";
    }
    EXPECT_EQ(lower.count("a4") + lower.count("letter"), 2u);
}

// The system's paper, as the installed libpaper finds it and the man page
// says: --paper over all, then PAPERSIZE, then libpaper 1's PAPERCONF, or
// libpaper 2's user's papersize file and the locale's paper, then
// /etc/papersize; a PAPERCONF that libpaper 1 does not read is not looked
// at, and libpaper 2 reads none. /etc/papersize is the case's own, laid
// over /etc in a mount namespace of its own (as root).
TEST_F(Cli, PdfSystemPaperAsTheInstalledLibpaperFindsIt)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    fs::create_directories(folder_ / "config");
    fs::create_directories(folder_ / "none");
    const std::string here = folder_.string() + "/";
    std::string most = "# comments\n a5\n";
    write("most", most + std::string(4096 - most.size(), '#'));
    write("letter", "letter\n");
    write("config/papersize", "letter\n");
    const std::string a4 = "595.276 x 841.89 pts", a5 = "419.528 x 595.276 pts",
                      b5 = "498.898 x 708.661 pts", letter = "612 x 792 pts";
    using Env = std::map<std::string, std::optional<std::string>>;
    struct Case {
        const char* what;
        int libpaper; // the libpaper it holds for, or 0 for both
        std::string paper;
        Env env;              // beyond no PAPERSIZE, PAPERCONF or user's papersize file,
                              // and a locale that is not installed
        std::string etc;      // what /etc/papersize holds, if the case lays one over it
        std::string expected; // the page's size, as pdfinfo says it; or the failure
    };
    const std::string user = here + "config"; // the user's papersize file names letter
    const Case cases[] = {
        {"PAPERSIZE", 0, "", {{"PAPERSIZE", "a5"}}, "", a5},
        {"--paper over PAPERSIZE", 0, "--paper=a5", {{"PAPERSIZE", "a4"}}, "", a5},
        {"PAPERSIZE over the files",
         0,
         "",
         {{"PAPERSIZE", "b5"}, {"XDG_CONFIG_HOME", user}},
         "a5\n",
         b5},
        {"/etc/papersize", 0, "", {}, "a5\n", a5},
        {"PAPERCONF, up to 4 KiB", 1, "", {{"PAPERCONF", here + "most"}}, "", a5},
        {"PAPERCONF over /etc/papersize", 1, "", {{"PAPERCONF", here + "letter"}}, "a5\n", letter},
        {"no PAPERCONF read under PAPERSIZE",
         1,
         "",
         {{"PAPERCONF", "/dev/zero"}, {"PAPERSIZE", "a5"}},
         "",
         a5},
        {"no PAPERCONF read under --paper", 1, "--paper=a5", {{"PAPERCONF", "/dev/zero"}}, "", a5},
        {"unknown in /etc/papersize",
         1,
         "",
         {},
         "b99\n",
         "unknown paper b99, from /etc/papersize (the papers are "},
        {"the user's over /etc/papersize", 2, "", {{"XDG_CONFIG_HOME", user}}, "a5\n", letter},
        {"the locale's over /etc/papersize", 2, "", {{"LC_PAPER", "C"}}, "a5\n", a4},
        {"no PAPERCONF read", 2, "", {{"PAPERCONF", "/dev/zero"}}, "a5\n", a5},
        {"unknown in a papersize file",
         2,
         "",
         {},
         "b99\n",
         "unknown paper b99, from a papersize file (the papers are "},
    };
    const std::string overlay =
        "mount -t overlay overlay -o \"lowerdir=/etc,upperdir=$0/upper,workdir=$0/work\" /etc";
    auto run_case = [&](const Case& c) {
        process::Options options = options_;
        options.env = c.env;
        for (const char* name : {"PAPERSIZE", "PAPERCONF", "LC_ALL", "LANG"})
            options.env.try_emplace(name, std::nullopt);
        options.env.try_emplace("XDG_CONFIG_HOME", here + "none");
        options.env.try_emplace("LC_PAPER", "jotprint-none"); // a locale with no paper
        std::vector<std::string> args = {"-T", "pdf", "-o", "out.pdf", "notes.jot"};
        if (!c.paper.empty())
            args.insert(args.begin() + 2, c.paper);
        if (c.etc.empty())
            return process::run(args, options);
        // The case's /etc/papersize, in the upper folder of an overlay on /etc.
        fs::remove_all(folder_ / "etc");
        fs::create_directories(folder_ / "etc/upper");
        fs::create_directories(folder_ / "etc/work");
        write("etc/upper/papersize", c.etc);
        args.insert(args.begin(), {"-m", "sh", "-c", overlay + " && exec \"$@\"", here + "etc",
                                   process::binary()});
        return process::run_program("unshare", args, options);
    };
    std::string no_overlay = geteuid() == 0 ? "" : "root, for a mount namespace";
    if (no_overlay.empty()) {
        fs::create_directories(folder_ / "probe/upper");
        fs::create_directories(folder_ / "probe/work");
        process::Result probe =
            process::run_program("unshare", {"-m", "sh", "-c", overlay, here + "probe"}, options_);
        if (probe.status != 0)
            no_overlay = "a mount namespace with an overlay on /etc: " + probe.err;
    }
    for (const Case& c : cases) {
        if (c.libpaper != 0 && c.libpaper != JOTPRINT_LIBPAPER)
            continue;
        SCOPED_TRACE(c.what);
        if (!c.etc.empty() && !no_overlay.empty())
            continue;
        fs::remove(folder_ / "out.pdf");
        process::Result made = run_case(c);
        if (c.expected.find(" pts") == std::string::npos) {
            EXPECT_EQ(made.status, 2);
            EXPECT_EQ(made.err.rfind("jotprint: cannot make a PDF: " + c.expected, 0), 0u)
                << made.err;
            continue;
        }
        ASSERT_EQ(made.status, 0) << made.err;
        process::Result info = process::run_program("pdfinfo", {"out.pdf"}, options_);
        EXPECT_NE(info.out.find("Page size:       " + c.expected), std::string::npos) << info.out;
    }
    if (!no_overlay.empty())
        GTEST_SKIP() << "the cases of /etc/papersize need " << no_overlay;
}

// The module that cannot be loaded: its path and the system's reason, and
// a word about cairo only when a library it needs is missing.
TEST_F(Cli, PdfModuleThatDoesNotLoadIsSaidWithTheReason)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    fs::path built = fs::path(process::binary()).parent_path() / "jotprint-pdf.so";
    std::string module = read_file(built);
    std::string needed = std::string("libcairo.so.2") + '\0';
    ASSERT_NE(module.find(needed), std::string::npos) << "the module needs cairo by that name";
    std::string without_cairo = module;
    without_cairo.replace(without_cairo.find(needed), needed.size(),
                          std::string("libcairo.so.0") + '\0');
    // A cairo too old for it: a function it calls that cairo lacks.
    std::string too_old = module;
    const std::string call = std::string("cairo_show_text_glyphs") + '\0';
    for (size_t at = too_old.find(call); at != std::string::npos; at = too_old.find(call, at))
        too_old[at + call.size() - 2] = 'X';
    // A module of another jotprint: another version, or one that does not
    // say what it is, as before modules said so.
    const std::string other_version = read_file(JOTPRINT_OTHER_VERSION_MODULE);
    const std::string unsaid = read_file(JOTPRINT_UNSAID_MODULE);

    // A program in a folder of its own, whose name needs escaping, beside a
    // module made by each case.
    fs::path folder = folder_ / "bin\x1b";
    const std::string shown = folder_.string() + "/bin\\033/jotprint-pdf.so";
    fs::create_directory(folder);
    lone_binary(folder);
    struct Case {
        std::function<void(const fs::path&)> make;
        std::string err; // after "jotprint: cannot make a PDF: "
    };
    const Case cases[] = {
        {[](const fs::path& p) { fs::create_directory(p); }, shown + " is not a regular file\n"},
        // A FIFO, which would wait for a writer for ever.
        {[](const fs::path& p) { mkfifo(p.c_str(), 0644); }, shown + " is not a regular file\n"},
        {[](const fs::path& p) { std::ofstream(p) << std::string(4096, 'x'); },
         shown + ": invalid ELF header\n"},
        {[&](const fs::path& p) { std::ofstream(p, std::ios::binary) << without_cairo; },
         "libcairo.so.0: cannot open shared object file: No such file or directory (is cairo "
         "installed?)\n"},
        {[&](const fs::path& p) { std::ofstream(p, std::ios::binary) << too_old; },
         shown + ": undefined symbol: cairo_show_text_glyphX\n"},
        {[&](const fs::path& p) { std::ofstream(p, std::ios::binary) << other_version; },
         shown + " is not the PDF module of jotprint " JOTPRINT_VERSION
                 " (install jotprint again)\n"},
        {[&](const fs::path& p) { std::ofstream(p, std::ios::binary) << unsaid; },
         shown + " is not the PDF module of jotprint " JOTPRINT_VERSION
                 " (install jotprint again)\n"},
        // Cut short, as by a full disk: mapped past its end it would kill the
        // program where it is touched.
        {[&](const fs::path& p) { std::ofstream(p, std::ios::binary) << module.substr(0, 4096); },
         shown + " is cut short\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        fs::remove_all(folder / "jotprint-pdf.so");
        c.make(folder / "jotprint-pdf.so");
        std::vector<std::string> args = e2e::bounded(options_);
        args.insert(args.end(),
                    {(folder / "jotprint").string(), "-T", "pdf", "-o", "new.pdf", "notes.jot"});
        process::Result result =
            process::run_program(args[0], {args.begin() + 1, args.end()}, options_);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "jotprint: cannot make a PDF: " + c.err);
        EXPECT_FALSE(fs::exists(folder_ / "new.pdf"));
    }

    // A module the user may not read (root reads anything: it runs as nobody).
    fs::remove_all(folder / "jotprint-pdf.so");
    std::ofstream(folder / "jotprint-pdf.so", std::ios::binary) << module;
    chmod((folder / "jotprint-pdf.so").c_str(), 0);
    process::Options options = options_;
    if (geteuid() == 0) {
        chmod(folder_.c_str(), 0777);
        options.user = 65534;
    }
    process::Result result = process::run_program(
        (folder / "jotprint").string(), {"-T", "pdf", "-o", "new.pdf", "notes.jot"}, options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "jotprint: cannot make a PDF: " + shown +
                              ": cannot open shared object file: Permission denied\n");
}

// The document's title is the note file's name in valid UTF-8, whatever
// bytes the name holds: each sequence that is not UTF-8 is one U+FFFD.
TEST_F(Cli, PdfTitleIsTheNameInValidUtf8)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string bad = "\xEF\xBF\xBD"; // U+FFFD
    const std::pair<std::string, std::string> names[] = {
        {"caf\xC0\xAA.jot", "caf" + bad + bad + ".jot"},          // Latin-1, no UTF-8 lead byte
        {"\xE0\x80\xAF.jot", bad + bad + bad + ".jot"},           // '/', overlong
        {"\xED\xA0\x80.jot", bad + bad + bad + ".jot"},           // a surrogate, U+D800
        {"\xF4\x90\x80\x80.jot", bad + bad + bad + bad + ".jot"}, // past U+10FFFF
        {"\xF7\xBF\xBF\xBF.jot", bad + bad + bad + bad + ".jot"}, // no lead byte past F4
        {"\xE2\x82.jot", bad + ".jot"},                           // the start of a euro sign
        {"\xF0\x9F\x98\x80 \xC3\xA9\xE2\x82\xAC.jot", "\xF0\x9F\x98\x80 \xC3\xA9\xE2\x82\xAC.jot"},
    };
    for (const auto& [name, title] : names) {
        write(name, e2e::sample());
        process::Result made = run({"-T", "pdf", "-o", "out.pdf", name});
        ASSERT_EQ(made.status, 0) << made.err;
        process::Result info = process::run_program("pdfinfo", {"out.pdf"}, options_);
        EXPECT_NE(info.out.find("Title:           " + title + "\n"), std::string::npos) << info.out;
    }
}

// The paper by a name libpaper knows, in any case (as a PPD names it), or
// by a print queue's self-describing media name, whose size is in it.
TEST_F(Cli, PdfPaperByAnyNameAPrintQueueGives)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    write("notes.jot", e2e::sample());
    struct Case {
        std::string name;
        std::string size; // as pdfinfo says it; or the failure, after "cannot make a PDF: "
    };
    const Case cases[] = {
        {"iso_a4_210x297mm", "595.276 x 841.89 pts"},
        {"na_letter_8.5x11in", "612 x 792 pts"},
        {"na_legal_8.5x14in", "612 x 1008 pts"},
        {"om_small-photo_100x150mm", "283.465 x 425.197 pts"},
        {"na_index-4x6_4x6in", "288 x 432 pts"},
        {"custom_max_100x5080mm", "283.465 x 14400 pts"}, // 200 inches, the most a page may be
        {"NA_LETTER_8.5X11IN", "612 x 792 pts"},
        {"A4", "595.276 x 841.89 pts"},
        {"Letter", "612 x 792 pts"},
        {"LEGAL", "612 x 1008 pts"},
        {"iso_a4_210x297", "unknown paper iso_a4_210x297 (the papers are "},
        {"iso_a4_210x297cm", "unknown paper iso_a4_210x297cm (the papers are "},
        {"a4_210x297mm", "unknown paper a4_210x297mm (the papers are "},
        {"_letter_8.5x11in", "unknown paper _letter_8.5x11in (the papers are "},
        {"na__8.5x11in", "unknown paper na__8.5x11in (the papers are "},
        {"na_letter_8.x11in", "unknown paper na_letter_8.x11in (the papers are "},
        {"na_letter_8.5x11inch", "unknown paper na_letter_8.5x11inch (the papers are "},
        {"na_tiny_0.9x11in",
         "paper na_tiny_0.9x11in is 64.8 by 792 points: a page is 1 to 200 inches each way\n"},
        {"na_tall_8.5x201in",
         "paper na_tall_8.5x201in is 612 by 14472 points: a page is 1 to 200 inches each way\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "out.pdf");
        process::Result made =
            run({"-T", "pdf", "--paper=" + c.name, "-o", "out.pdf", "notes.jot"});
        if (c.size.find(" pts") == std::string::npos) {
            EXPECT_EQ(made.status, 2);
            EXPECT_EQ(made.err.rfind("jotprint: cannot make a PDF: " + c.size, 0), 0u) << made.err;
            EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
            continue;
        }
        ASSERT_EQ(made.status, 0) << made.err;
        process::Result info = process::run_program("pdfinfo", {"out.pdf"}, options_);
        EXPECT_NE(info.out.find("Page size:       " + c.size), std::string::npos) << info.out;
    }

    // The system's paper is named the same ways.
    process::Options options = options_;
    options.env["PAPERSIZE"] = "iso_a5_148x210mm";
    ASSERT_EQ(process::run({"-T", "pdf", "-o", "out.pdf", "notes.jot"}, options).status, 0);
    process::Result info = process::run_program("pdfinfo", {"out.pdf"}, options_);
    EXPECT_NE(info.out.find("Page size:       419.528 x 595.276 pts\n"), std::string::npos)
        << info.out;
}

// The font is opened where fonts-dejavu-core installs it, without asking
// fontconfig; only when it is not there does fontconfig find it, and a font
// of another family is never taken in its place. The cases without the
// installed font hide it in a mount namespace of their own, as root.
TEST_F(Cli, PdfFontFromWhereItIsInstalledElseFromFontconfig)
{
    if (std::string missing = pdf_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string installed = "/usr/share/fonts/truetype/dejavu";
    write("notes.jot", e2e::sample());
    auto fonts_in = [&](const std::string& folder) {
        fs::create_directories(folder_ / folder);
        std::string conf = (folder_ / (folder + ".conf")).string();
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>"
                            << (folder_ / folder).string() << "</dir><cachedir>"
                            << (folder_ / "cache").string() << "</cachedir></fontconfig>\n";
        return conf;
    };
    const std::string none = fonts_in("none");
    auto embeds_the_font = [&](const process::Result& made) {
        EXPECT_EQ(made.status, 0) << made.err;
        process::Result fonts = process::run_program("pdffonts", {"out.pdf"}, options_);
        EXPECT_NE(fonts.out.find("+DejaVuSansMono "), std::string::npos) << fonts.out;
        fs::remove(folder_ / "out.pdf");
    };

    // Where it is installed, fontconfig knowing of no font at all.
    process::Options options = options_;
    options.env["FONTCONFIG_FILE"] = none;
    embeds_the_font(process::run({"-T", "pdf", "-o", "out.pdf", "notes.jot"}, options));

    // A folder over the installed fonts, in a mount namespace: an empty
    // one, or one whose DejaVu Sans Mono is a FIFO, which would wait for a
    // writer for ever. A run that waits is ended by timeout.
    const std::string hidden = (folder_ / "none").string();
    fs::create_directory(folder_ / "fifo");
    mkfifo((folder_ / "fifo/DejaVuSansMono.ttf").c_str(), 0644);
    auto without_installed = [&](const std::map<std::string, std::string>& env,
                                 const std::string& over) {
        process::Options hiding = options_;
        for (const auto& [name, value] : env)
            hiding.env[name] = value;
        std::vector<std::string> args = {
            "-m", "sh", "-c",     "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
            "sh", over, installed};
        for (const std::string& word : e2e::bounded(hiding))
            args.push_back(word);
        args.insert(args.end(), {process::binary(), "-T", "pdf", "-o", "out.pdf", "notes.jot"});
        return process::run_program("unshare", args, hiding);
    };
    if (geteuid() != 0)
        GTEST_SKIP() << "hiding the installed font needs root, for a mount namespace";
    process::Result probe = process::run_program(
        "unshare", {"-m", "sh", "-c", "mount --bind \"$0\" \"$1\"", hidden, installed}, options_);
    if (probe.status != 0)
        GTEST_SKIP() << "no mount namespace here to hide the installed font in: " << probe.err;

    // Found by fontconfig elsewhere, also where the installed one is a FIFO.
    std::string elsewhere = fonts_in("elsewhere");
    fs::copy_file(installed + "/DejaVuSansMono.ttf", folder_ / "elsewhere" / "DejaVuSansMono.ttf");
    embeds_the_font(without_installed({{"FONTCONFIG_FILE", elsewhere}}, hidden));
    embeds_the_font(without_installed({{"FONTCONFIG_FILE", elsewhere}}, folder_ / "fifo"));

    // Nowhere, or only a font of another family or style, which fontconfig
    // offers as the nearest, or a FIFO.
    std::string family = fonts_in("family");
    fs::copy_file(installed + "/DejaVuSans.ttf", folder_ / "family" / "DejaVuSans.ttf");
    std::string style = fonts_in("style");
    fs::copy_file(installed + "/DejaVuSansMono-Bold.ttf",
                  folder_ / "style" / "DejaVuSansMono-Bold.ttf");
    const std::string not_installed = "jotprint: cannot make a PDF: the font DejaVu Sans Mono is "
                                      "not installed (install fonts-dejavu-core)\n";
    // fontconfig's configuration as the paper file is held: a regular file
    // of at most 1 MiB, found as fontconfig finds it.
    mkfifo((folder_ / "fifo.conf").c_str(), 0644);
    std::ofstream(folder_ / "large.conf") << std::string((1 << 20) + 1, ' ');
    const std::string here = folder_.string() + "/";
    struct Case {
        std::map<std::string, std::string> env;
        std::string over; // the folder put over the installed fonts
        std::string err;
    };
    const Case cases[] = {
        {{{"FONTCONFIG_FILE", none}}, hidden, not_installed},
        {{{"FONTCONFIG_FILE", family}}, hidden, not_installed},
        {{{"FONTCONFIG_FILE", style}}, hidden, not_installed},
        {{{"FONTCONFIG_FILE", none}}, here + "fifo", not_installed},
        {{{"FONTCONFIG_FILE", "/dev/zero"}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=/dev/zero is not a regular file\n"},
        {{{"FONTCONFIG_FILE", here + "fifo.conf"}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=" + here +
             "fifo.conf is not a regular file\n"},
        {{{"FONTCONFIG_FILE", "fifo.conf"}, {"FONTCONFIG_PATH", "/nowhere:" + folder_.string()}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=fifo.conf is not a regular file\n"},
        {{{"FONTCONFIG_FILE", "~/fifo.conf"}, {"HOME", folder_.string()}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=~/fifo.conf is not a regular file\n"},
        {{{"FONTCONFIG_FILE", here + "large.conf"}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=" + here +
             "large.conf is larger than 1 MiB\n"},
        {{{"FONTCONFIG_FILE", here + "none\x1b.conf"}},
         hidden,
         "jotprint: cannot make a PDF: FONTCONFIG_FILE=" + here +
             "none\\033.conf: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        process::Result made = without_installed(c.env, c.over);
        EXPECT_EQ(made.status, 2);
        EXPECT_EQ(made.err, c.err);
        EXPECT_FALSE(fs::exists(folder_ / "out.pdf"));
    }
}

} // namespace
