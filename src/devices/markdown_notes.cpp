// The markdown device: the notes as CommonMark, a heading with the note
// file's name, then for each note a heading of its kind, reference and
// title and its body as a paragraph:
//
//   # SAMPLES/NOTES.JOT
//
//   ## L A9 Library books
//
//   Return by the 14th.
//
// A note's text is written as it is, so that it reads as written, but for
// what a reader would take for markup where it stands: in CommonMark, in
// GitHub's tables, strikethrough and links, and in pandoc's Markdown. That
// is escaped with a backslash:
//
//   anywhere    \ and [; @ before anything but a space or the line's end,
//               but an e-mail address's (the first @ of a word, after a
//               letter or digit); the : of :// and the . of www. at the
//               start of a word
//   in pairs    * _ ~ ^ ` $: every run of one of them, when the heading or
//               the body holds two that could pair (a _ alone inside a
//               word cannot), of $ only those that could close pandoc's
//               math; alone, a run pairs with none
//   a body      # and >; - + * : ~ | before a space or the line's end; the
//   line's      . or ) after a list number (digits, a letter, a roman
//   start       numeral, # or @, with or without a ( before it) before a
//               space or the end; a run of three ` or ~; the first mark of
//               a line of - = _ * + : | and spaces alone, which could
//               underline the line before it, or be a rule or the dashes
//               of a table
//   a heading   the run of # that ends it; its last {, where it ends with }
//
// < but before a space written as one, and & before # or before letters
// and digits that end in ;, are written as &lt; and &amp;. A space
// or a no-break space at the start or the end of a line, which a reader
// drops, and a space after a space, which pandoc merges into it, are
// written as &#32; and &nbsp;. A line feed of the body is a hard break, a
// backslash at the end of the line; those at the very end of the body are
// dropped, for a hard break cannot end a paragraph. In a heading, which is
// one line, a line feed of the title is a space. An empty part of the
// heading is left out with its space, and an empty body makes no paragraph.

#include "devices/notes_data.h"
#include "devices/render.h"

namespace jot {

namespace {

// The longest heading: the kind, the reference and the title, a space between them.
constexpr int HEADING_ROOM = 1 + 1 + (HEADER_END - 1) + 1 + (HEADER_END - 1);

// The byte whose glyph is the no-break space, U+00A0, in every code page
// (code_page.cpp checks it).
constexpr uint8_t NO_BREAK_SPACE = 0xFF;

// Tell whether a byte is an ASCII digit.
constexpr bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Tell whether a byte is an ASCII letter.
constexpr bool is_letter(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Tell whether a byte is an ASCII letter or digit.
constexpr bool is_alnum(uint8_t c)
{
    return is_digit(c) || is_letter(c);
}

// Tell whether a byte is shown by its glyph beyond ASCII (a control byte,
// or one past 0x7E), which is never markup.
constexpr bool is_glyph(uint8_t c)
{
    return c < SPACE || c > 0x7E;
}

// Tell whether a byte is a blank, which a reader drops at a line's ends:
// a space, or the byte whose glyph is the no-break space.
constexpr bool is_blank(uint8_t c)
{
    return c == SPACE || c == NO_BREAK_SPACE;
}

// Tell which bytes (sixteen at once, or one) a line may not write as they
// are wherever they stand: all but printable ASCII, and the marks that can
// begin markup or need a look around them; the test is kept to a few
// ranges, which take in some punctuation that is never markup (% ; = > ?
// ] | }), looked at one by one.
constexpr auto NOT_PLAIN = [](auto c) {
    using Bytes = decltype(c);
    return (Bytes(c - 0x20) > 0x5A) | (Bytes(c - 0x23) < 4) | (c == '*') | (c == '.') |
           (Bytes(c - 0x3A) < 7) | (Bytes(c - 0x5B) < 6);
};

// Tell where a line's run written as it is stops (for sixteen bytes at
// once, or one, given the bytes after them): at a byte that is not plain,
// or at a space before a space.
constexpr auto PLAIN_STOPS = [](auto c, auto next) {
    return NOT_PLAIN(c) | ((c == SPACE) & (next == SPACE));
};

// The marks that act in pairs only.
enum Mark { STAR, UNDERSCORE, TILDE, CARET, DOLLAR, BACKTICK, MARKS };

// Tell which bytes are marks that act in pairs (sixteen at once, or one).
constexpr auto MARK_STOPS = [](auto c, auto) {
    return (c == '*') | (c == '_') | (c == '~') | (c == '^') | (c == '$') | (c == '`');
};

// The mark a byte is, or MARKS for none.
Mark mark_of(uint8_t c)
{
    switch (c) {
    case '*':
        return STAR;
    case '_':
        return UNDERSCORE;
    case '~':
        return TILDE;
    case '^':
        return CARET;
    case '$':
        return DOLLAR;
    case '`':
        return BACKTICK;
    default:
        return MARKS;
    }
}

// The first place from k on, up to end, where stop answers yes for a byte
// and the one after it (0x00 after the last), looked for sixteen bytes at
// a time.
template <typename Stop> int find_stop(const uint8_t* bytes, int k, int end, Stop stop)
{
    for (; k + 17 <= end; k += 16) {
        Bytes16 v, next;
        __builtin_memcpy(&v, bytes + k, sizeof v);
        __builtin_memcpy(&next, bytes + k + 1, sizeof next);
        Answers16 yes = Answers16(stop(v, next));
        uint64_t halves[2];
        __builtin_memcpy(halves, &yes, sizeof halves);
        if ((halves[0] | halves[1]) != 0)
            break;
    }
    for (; k < end; ++k)
        if (stop(bytes[k], k + 1 < end ? bytes[k + 1] : uint8_t(0)))
            break;
    return k;
}

// A heading or a body (its lines split at its line feeds), and, once asked
// for, which marks it holds two runs of that could pair.
struct Paragraph {
    const uint8_t* bytes;
    const uint8_t* end;
    bool body;
    bool counted;
    bool two[MARKS];
};

// A line of a paragraph: its bytes, and its interior between the blanks
// at its ends.
struct Line {
    const uint8_t* bytes;
    int n;
    int first; // the interior is [first, last)
    int last;
    Paragraph& paragraph;
};

// A line of n bytes of a paragraph, its interior found.
Line line_of(const uint8_t* bytes, int n, Paragraph& paragraph)
{
    int first = 0;
    while (first < n && is_blank(bytes[first]))
        ++first;
    int last = n;
    while (last > first && is_blank(bytes[last - 1]))
        --last;
    return Line{bytes, n, first, last, paragraph};
}

// The end of the run of the byte at k.
int run_end(const Line& line, int k)
{
    int end = k + 1;
    while (end < line.last && line.bytes[end] == line.bytes[k])
        ++end;
    return end;
}

// Tell whether the byte at k is a space the line writes as one (inside its
// interior, not after a space): a reader takes it for white space, and a
// character reference written for a blank for punctuation.
bool written_space(const Line& line, int k)
{
    return k >= line.first && k < line.last && line.bytes[k] == SPACE && line.bytes[k - 1] != SPACE;
}

// Tell whether the run of a mark at [a, b) could open or close a pair
// where it stands: any but a _ alone inside a word.
bool could_pair(const Line& line, int a, int b)
{
    const uint8_t* p = line.bytes;
    return !(p[a] == '_' && b == a + 1 && a > 0 && b < line.n && is_alnum(p[a - 1]) &&
             is_alnum(p[b]));
}

// Tell whether the @ at k could begin one of pandoc's citations: before
// anything but a space or the line's end, and not an e-mail address's, the
// first @ of a word after a letter or a digit.
bool could_cite(const Line& line, int k)
{
    const uint8_t* p = line.bytes;
    if (k + 1 == line.n || p[k + 1] == SPACE)
        return false;
    if (k == 0 || !is_alnum(p[k - 1]))
        return true;
    for (int j = k - 1; j >= 0 && p[j] != SPACE; --j)
        if (p[j] == '@')
            return true;
    return false;
}

// Tell whether a run of $ at [a, b) could close pandoc's TeX math: $$, or
// a $ that no space comes before (a line feed does not count as one), not
// before a digit.
bool could_close_math(const Line& line, int a, int b)
{
    if (b - a >= 2)
        return true;
    return !written_space(line, a - 1) && !(b < line.n && is_digit(line.bytes[b]));
}

// Tell whether a paragraph holds two runs of a mark that could pair,
// counting its runs the first time it is asked.
bool paired(Paragraph& paragraph, Mark mark)
{
    if (!paragraph.counted) {
        int counts[MARKS] = {};
        for (const uint8_t* from = paragraph.bytes;;) {
            const uint8_t* to =
                paragraph.body ? find_byte(from, paragraph.end, LINE_FEED) : paragraph.end;
            Line line = line_of(from, int(to - from), paragraph);
            for (int k = find_stop(line.bytes, line.first, line.last, MARK_STOPS); k < line.last;
                 k = find_stop(line.bytes, k, line.last, MARK_STOPS)) {
                int end = run_end(line, k);
                int& count = counts[mark_of(line.bytes[k])];
                if (could_pair(line, k, end) && count < 2)
                    ++count;
                k = end;
            }
            if (to == paragraph.end)
                break;
            from = to + 1;
        }
        for (int m = 0; m < MARKS; ++m)
            paragraph.two[m] = counts[m] == 2;
        paragraph.counted = true;
    }
    return paragraph.two[mark];
}

// Tell whether n bytes are a roman numeral's letters, all in one case.
bool is_roman(const uint8_t* p, int n)
{
    constexpr const char* DIGITS[] = {"ivxlcdm", "IVXLCDM"};
    for (const char* digits : DIGITS) {
        int k = 0;
        for (; k < n; ++k) {
            const char* d = digits;
            while (*d != '\0' && uint8_t(*d) != p[k])
                ++d;
            if (*d == '\0')
                break;
        }
        if (k == n)
            return true;
    }
    return false;
}

// The length of what could be a list number at the start of n bytes
// (digits, one letter, a roman numeral, #, or @ and a label) before a . or
// a ), or 0.
int list_number(const uint8_t* p, int n)
{
    int k = 0;
    if (n > 0 && p[0] == '#')
        k = 1;
    else if (n > 0 && p[0] == '@')
        for (k = 1; k < n && (is_alnum(p[k]) || p[k] == '_' || p[k] == '-');)
            ++k;
    else if (n > 0 && is_digit(p[0]))
        while (k < n && is_digit(p[k]))
            ++k;
    else
        while (k < n && is_letter(p[k]))
            ++k;
    if (k == n || (p[k] != '.' && p[k] != ')'))
        return 0;
    return k > 1 && is_letter(p[0]) && !is_roman(p, k) ? 0 : k;
}

// Tell whether a byte is one of the marks that a line made of them alone
// (and spaces) could use to underline the line before it, or to be a
// rule or a table's row of dashes.
constexpr bool is_line_mark(uint8_t c)
{
    return c == '-' || c == '=' || c == '_' || c == '*' || c == '+' || c == ':' || c == '|' ||
           c == SPACE;
}

// The byte at which a block could start a line of the body, to be escaped
// so that none does, or -1.
int block_start(const Line& line)
{
    if (!line.paragraph.body || line.first > 0 || line.last == 0)
        return -1;
    const uint8_t* p = line.bytes;
    int n = line.last;
    auto ends = [&](int k) { return k >= n || p[k] == SPACE; };
    uint8_t c = p[0];
    if (c == '#' || c == '>')
        return 0;
    int marks = 0;
    while (marks < n && is_line_mark(p[marks]))
        ++marks;
    if (marks == n)
        return 0;
    if ((c == '-' || c == '+' || c == '*' || c == ':' || c == '~' || c == '|') && ends(1))
        return 0;
    if ((c == '`' || c == '~') && n >= 3 && p[1] == c && p[2] == c)
        return 0;
    int from = c == '(' ? 1 : 0;
    int number = list_number(p + from, n - from);
    if (number > 0 && ends(from + number + 1))
        return from + number;
    return -1;
}

// Tell whether what follows a & could make it a character reference: a #,
// or letters and digits that end in ;.
bool reference_follows(const uint8_t* p, int n)
{
    if (n > 0 && p[0] == '#')
        return true;
    int k = 0;
    while (k < n && is_alnum(p[k]))
        ++k;
    return k > 0 && k < n && p[k] == ';';
}

// Tell whether the byte at k, which is not plain, is to be escaped where it
// stands (< and & by their references, the rest with a backslash); marks
// are looked at by their runs, elsewhere.
bool to_escape(const Line& line, int k)
{
    const uint8_t* p = line.bytes;
    int n = line.n;
    switch (p[k]) {
    case '\\':
    case '[':
        return true;
    case '<':
        return !written_space(line, k + 1);
    case '&':
        return reference_follows(p + k + 1, n - k - 1);
    case '@':
        return could_cite(line, k);
    case ':':
        return k + 2 < n && p[k + 1] == '/' && p[k + 2] == '/';
    case '.':
        return k >= 3 && p[k - 3] == 'w' && p[k - 2] == 'w' && p[k - 1] == 'w' &&
               (k == 3 || !is_alnum(p[k - 4]));
    case '{': {
        if (line.paragraph.body || p[line.last - 1] != '}')
            return false;
        int later = k + 1;
        while (later < line.last && p[later] != '{')
            ++later;
        return later == line.last;
    }
    default:
        return false;
    }
}

// Write n blanks as character references, which no reader drops.
void put_kept_blanks(ByteSink& out, const uint8_t* bytes, int n)
{
    for (int k = 0; k < n; ++k)
        out.write_text(bytes[k] == SPACE ? "&#32;" : "&nbsp;");
}

// Write what is at k, which is neither plain nor a glyph: a run of spaces,
// a run of marks, or one byte, each escaped or not; give where it ends.
int put_special(ByteSink& out, const Line& line, int k)
{
    const uint8_t* p = line.bytes;
    uint8_t byte = p[k];
    if (byte == SPACE) { // the first of a run of spaces, then the rest as references
        out.put(SPACE);
        int end = run_end(line, k);
        put_kept_blanks(out, p + k + 1, end - k - 1);
        return end;
    }
    Mark mark = mark_of(byte);
    if (mark != MARKS || (byte == '#' && !line.paragraph.body)) {
        int end = run_end(line, k);
        bool escaped = mark == MARKS ? end == line.last // the run of # that ends a heading
                                     : could_pair(line, k, end) &&
                                           (mark != DOLLAR || could_close_math(line, k, end)) &&
                                           paired(line.paragraph, mark);
        for (int j = k; j < end; ++j) {
            if (escaped)
                out.put('\\');
            out.put(byte);
        }
        return end;
    }
    bool escaped = to_escape(line, k);
    if (escaped && byte == '<')
        out.write_text("&lt;");
    else if (escaped && byte == '&')
        out.write_text("&amp;");
    else {
        if (escaped)
            out.put('\\');
        out.put(byte);
    }
    return k + 1;
}

// Write a line of a paragraph, that nothing in it is markup, each byte
// beyond ASCII by its glyph in the code page.
void put_line(ByteSink& out, const CodePage& code_page, const Line& line)
{
    put_kept_blanks(out, line.bytes, line.first);
    int block = block_start(line);
    for (int k = line.first; k < line.last;) {
        int plain = find_stop(line.bytes, k, block >= k ? block : line.last, PLAIN_STOPS);
        out.write(line.bytes + k, size_t(plain - k));
        k = plain;
        if (k == line.last)
            break;
        if (k == block) {
            out.put('\\');
            out.put(line.bytes[k++]);
        } else if (is_glyph(
                       line.bytes[k])) { // glyphs come in runs: no plain run looked for among them
            for (; k < line.last && is_glyph(line.bytes[k]); ++k)
                put_glyph(out, code_page, line.bytes[k]);
        } else {
            k = put_special(out, line, k);
        }
    }
    put_kept_blanks(out, line.bytes + line.last, line.n - line.last);
}

// A heading: its parts, a space between them.
struct Heading {
    uint8_t bytes[HEADING_ROOM];
    int count;
};

// Add a part to a heading, after a space where it holds something already;
// a line feed, which a heading cannot hold, becomes a space, and so does
// 0x00, whose glyph is a blank, so that the ends of a heading keep it.
void add_to_heading(Heading& heading, const Text& part)
{
    if (part.length == 0)
        return;
    if (heading.count > 0)
        heading.bytes[heading.count++] = SPACE;
    for (int k = 0; k < part.length; ++k) {
        uint8_t byte = part.bytes[k];
        bool blank = (byte == LINE_FEED && part.line_feeds) || byte == 0x00;
        heading.bytes[heading.count++] = blank ? SPACE : byte;
    }
}

// Write a heading's text as one line, and its line end.
void put_heading(ByteSink& out, const CodePage& code_page, const Heading& heading)
{
    Paragraph paragraph{heading.bytes, heading.bytes + heading.count, false, false, {}};
    put_line(out, code_page, line_of(heading.bytes, heading.count, paragraph));
    out.put('\n');
}

// Write the body as a paragraph, its line feeds as hard breaks.
void put_body(ByteSink& out, const CodePage& code_page, const Text& body)
{
    const uint8_t* end = body.bytes + body.length;
    while (end > body.bytes && end[-1] == LINE_FEED)
        --end;
    if (end == body.bytes)
        return;
    Paragraph paragraph{body.bytes, end, true, false, {}};
    out.put('\n');
    for (const uint8_t* from = body.bytes;;) {
        const uint8_t* to = find_byte(from, end, LINE_FEED);
        put_line(out, code_page, line_of(from, int(to - from), paragraph));
        if (to == end)
            break;
        out.write_text("\\\n");
        from = to + 1;
    }
    out.put('\n');
}

} // namespace

void draw_markdown(const CodePage& code_page, const RunResult& result, ByteSink& out)
{
    const RunState& state = result.state;
    NameText name;
    take_name(state.name, name);
    Heading heading{{}, 0};
    add_to_heading(heading, name.text);
    out.write_text("# ");
    put_heading(out, code_page, heading);
    for (int i = 0; i < state.table.count; ++i) {
        NoteFields fields;
        take_fields(state.table.entry(i), fields);
        heading.count = 0;
        add_to_heading(heading, fields.kind);
        add_to_heading(heading, fields.reference);
        add_to_heading(heading, fields.title);
        out.write_text("\n## ");
        put_heading(out, code_page, heading);
        put_body(out, code_page, fields.body);
    }
}

} // namespace jot
