// End-to-end: where the pdf device puts its sheets. Each sheet lies inside
// the paper's quarter-inch margins, centred, at full size where it fits and
// scaled down evenly where it does not, on every kind of paper name. The
// cases need poppler-utils, qpdf and the PDF module; without them they are
// skipped, with the reason.

#include "cli_fixture.h"

#include <cmath>
#include <cstdio>

using e2e::Cli;
using e2e::pdf_missing;
using e2e::report_of;
using e2e::utf8_sheets;

namespace {

constexpr double CELL = 7.2;  // points: a tenth of an inch
constexpr double LINE = 12.0; // points: a sixth of an inch

// A word on a page and its box, in points from the page's top left corner.
struct Word {
    double x_min, y_min, x_max, y_max;
    std::string text;
};

// A page's size and its words.
struct Page {
    double width = 0, height = 0;
    std::vector<Word> words;
};

// The pages of pdftotext -bbox's output.
std::vector<Page> pages_of(const std::string& bbox)
{
    std::vector<Page> pages;
    for (size_t at = bbox.find('<'); at != std::string::npos; at = bbox.find('<', at + 1)) {
        Page page;
        Word word;
        int text_at = 0;
        if (sscanf(bbox.c_str() + at, "<page width=\"%lf\" height=\"%lf\"", &page.width,
                   &page.height) == 2) {
            pages.push_back(page);
        } else if (sscanf(bbox.c_str() + at,
                          "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n",
                          &word.x_min, &word.y_min, &word.x_max, &word.y_max, &text_at) == 4 &&
                   text_at > 0 && !pages.empty()) {
            size_t from = at + size_t(text_at);
            word.text = bbox.substr(from, bbox.find('<', from) - from);
            pages.back().words.push_back(word);
        }
    }
    return pages;
}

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

    // The sheet is 576 by 792 points; the paper's edges keep 18 points each.
    struct Paper {
        const char* name;
        double width, height; // points
        double scale;         // of the sheet on it
    };
    const Paper papers[] = {
        {"letter", 612, 792, 756.0 / 792},       // too short: scaled to its height
        {"a4", 595.276, 841.89, 559.276 / 576},  // too narrow: scaled to its width
        {"legal", 612, 1008, 1},                 // the sheet fits at full size
        {"a5", 419.528, 595.276, 383.528 / 576}, // smaller than the sheet both ways
        {"11x17", 792, 1224, 1},                 // larger both ways
    };
    for (const Paper& paper : papers) {
        SCOPED_TRACE(paper.name);
        process::Result made =
            run({"-T", "pdf", "--paper=" + std::string(paper.name), "-o", "out.pdf", "long.jot"});
        ASSERT_EQ(made.status, 0) << made.err;
        process::Result bbox =
            process::run_program("pdftotext", {"-bbox", "out.pdf", "-"}, options_);
        std::vector<Page> pages = pages_of(bbox.out);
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

} // namespace
