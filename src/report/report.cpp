// The printed report.
//
// The report is the heading, the note file's name in capitals, then every
// note in table order:
//
//   <margin>KIND<10 spaces>HEADER TEXT        one line, fill bytes left out
//   (empty line)
//   <margin>body line                         one per line feed of the body
//   (empty line, margin-only line, empty line)
//
// A line end is CR LF, and every run of line ends is followed by the
// 10-space margin, so the line after it starts indented and the empty lines
// inside it hold nothing. There are no form feeds: the lines of a page are
// counted, and when a note leaves more than 52 on it, blank lines fill the
// page up to 66. A note is never split by that rule.

#include "report/report.h"

namespace jot {

namespace {

inline constexpr int PAGE_LENGTH = 66; // lines on a page
inline constexpr int PAGE_FULL = 52;   // a page is finished after a note above this
inline constexpr int MARGIN = 10;      // spaces at the start of a printed line

// The first page counts four lines that were never written.
inline constexpr int16_t FIRST_PAGE_LINES = 4;

// The printer, and the lines written on its current page.
struct Page {
    ByteSink& printer;
    int16_t lines;
};

// Line ends enough for a page, then the margin: new_lines writes the tail
// of it in one block.
struct LineEnds {
    uint8_t bytes[2 * PAGE_LENGTH + MARGIN];

    constexpr LineEnds() : bytes()
    {
        for (int k = 0; k < PAGE_LENGTH; ++k) {
            bytes[2 * k] = CARRIAGE_RETURN;
            bytes[2 * k + 1] = LINE_FEED;
        }
        for (int k = 0; k < MARGIN; ++k)
            bytes[2 * PAGE_LENGTH + k] = SPACE;
    }
};

constexpr LineEnds LINE_ENDS;

// Count and write n line ends (at most a page of them), then the left margin.
void new_lines(Page& page, int n)
{
    page.lines = int16_t(page.lines + n);
    int from = 2 * (PAGE_LENGTH - n);
    page.printer.write(LINE_ENDS.bytes + from, size_t(sizeof LINE_ENDS.bytes - size_t(from)));
}

// Write one note: its header line, its body and the page accounting.
void print_note(Page& page, const Entry& entry)
{
    new_lines(page, 2);
    page.printer.put(entry[0]);
    new_lines(page, 0);

    // The header text, all 47 bytes of it, in runs between the fill bytes,
    // which are left out; a line feed taken from the file into the header
    // starts a new line, as it does in the body.
    const uint8_t* header_end = entry + HEADER_END;
    for (const uint8_t* p = entry + 1; p < header_end;) {
        const uint8_t* fill = find_byte(p, header_end, FILL);
        const uint8_t* stop = find_byte(p, fill, LINE_FEED);
        page.printer.write(p, size_t(stop - p));
        if (stop < header_end && *stop == LINE_FEED)
            new_lines(page, 1);
        p = stop + 1;
    }
    new_lines(page, 2);

    // The body, a line at a time, each ended by a line feed.
    const uint8_t* body_stop = entry + body_end(entry);
    for (const uint8_t* p = entry + BODY_START; p < body_stop;) {
        const uint8_t* line_end = find_byte(p, body_stop, LINE_FEED);
        page.printer.write(p, size_t(line_end - p));
        if (line_end == body_stop)
            break;
        new_lines(page, 1);
        p = line_end + 1;
    }

    // Line feeds from the note text can carry the count past the page
    // length; then no blank lines are fed at all.
    if (page.lines > PAGE_FULL) {
        int rest = PAGE_LENGTH - page.lines;
        new_lines(page, rest > 0 ? rest : 0);
        page.lines = 0;
    }
    new_lines(page, 2);
}

} // namespace

void print_report(const NoteTable& table, const char* name, ByteSink& printer)
{
    Page page{printer, FIRST_PAGE_LINES};
    new_lines(page, 1);
    for (const char* c = name; *c != '\0'; ++c)
        page.printer.put(upper(uint8_t(*c)));
    new_lines(page, 1);

    for (int i = 0; i < table.count; ++i)
        print_note(page, table.entry(i));
}

} // namespace jot
