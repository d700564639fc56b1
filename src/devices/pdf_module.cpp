// jotprint-pdf.so: the pdf device, loaded by the host only for -T pdf.
//
// Each sheet of the paper becomes one PDF page. The sheet is the fanfold
// page, 8 by 11 inches: 80 columns at 10 characters an inch and 66 lines
// at 6 lines an inch, in DejaVu Sans Mono, which holds every glyph of
// every code page jotprint shows (code_page.h).
//
// The paper is the one --paper names, or the system's, as the installed
// libpaper finds it (libpaper 1: PAPERSIZE, PAPERCONF, /etc/papersize;
// libpaper 2: PAPERSIZE, the user's papersize file, the locale's paper,
// /etc/papersize): by a name libpaper knows, in any case, or by a print
// queue's self-describing media name, whose size is in it. The
// sheet is centred on it, at least a quarter inch inside every edge, which
// most printers cannot print: at full size where that fits (Legal),
// otherwise scaled down evenly until it does (Letter, A4).
//
// The font is opened with FreeType where fonts-dejavu-core installs it, so
// that fontconfig, which reads its whole configuration to start, is asked
// only when it is not there. Each sheet is drawn as one run of glyphs, each
// at its cell, with its text beside it, so that cairo embeds the font as a
// subset with a Unicode map and the text can be searched and copied. The
// font is scaled across so that a cell is exactly a tenth of an inch, and
// the baseline is placed so that the glyphs' box spans the whole line,
// which makes the box-drawing characters of one line meet the next.

#include "devices/pdf_module.h"
#include "devices/shown_name.h"
#include "jotprint_version.h"
#include "paper/code_page.h"
#include "paper/paper.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <paper.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double POINTS_PER_INCH = 72;
constexpr double SHEET_WIDTH = jot::SHEET_WIDTH_INCHES_X10 * POINTS_PER_INCH / 10;
constexpr double SHEET_HEIGHT = jot::SHEET_HEIGHT_INCHES_X10 * POINTS_PER_INCH / 10;
constexpr double CELL_WIDTH = SHEET_WIDTH / jot::SHEET_COLUMNS;
constexpr double LINE_HEIGHT = SHEET_HEIGHT / jot::SHEET_LINES;
constexpr int SHEET_CELLS = jot::SHEET_LINES * jot::SHEET_COLUMNS;
constexpr double MARGIN = POINTS_PER_INCH * jot::PAPER_EDGE_INCHES_X100 / 100;
constexpr const char* FAMILY = "DejaVu Sans Mono";
constexpr const char* FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_NO_HINTING;        // outlines as drawn: the PDF is scaled
constexpr double MIN_PAPER = POINTS_PER_INCH;              // a side of the paper, at the least
constexpr double MAX_PAPER = 200 * POINTS_PER_INCH + 0.01; // and at the most, as PDF allows
                                                           // (a size in mm rounds past it)

static_assert(CELL_WIDTH * jot::SHEET_COLUMNS == SHEET_WIDTH, "80 columns fill the sheet");
static_assert(LINE_HEIGHT * jot::SHEET_LINES == SHEET_HEIGHT, "66 lines fill the sheet");

// Set the job's failure as printf would format it; false.
bool fail(JotprintPdfJob* job, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool fail(JotprintPdfJob* job, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(job->failure, sizeof job->failure, format, arguments);
    va_end(arguments);
    return false;
}

#if JOTPRINT_LIBPAPER == 1
// The paper file PAPERCONF names, which libpaper 1 reads in place of its
// own (/etc/papersize) when PAPERSIZE names no paper; nullptr for its own.
const char* named_paper_file()
{
    const char* file = systempapersizefile();
    return file != nullptr && strcmp(file, defaultpapersizefile()) != 0 ? file : nullptr;
}
#endif

// Write where the paper's name comes from into out, for the messages:
// --paper (nothing), PAPERSIZE, or the paper file libpaper reads (by its
// name, as PAPERCONF names it, where libpaper 1 tells it).
void paper_source(const JotprintPdfJob* job, char* out, size_t room)
{
    if (job->paper_size != nullptr) {
        out[0] = '\0';
    } else if (getenv("PAPERSIZE") != nullptr) {
        snprintf(out, room, "%s", "PAPERSIZE");
    } else {
#if JOTPRINT_LIBPAPER == 1
        const char* named = named_paper_file();
        char shown[256];
        jot::shown_name(named != nullptr ? named : defaultpapersizefile(), shown, sizeof shown);
        snprintf(out, room, "%s%s", named != nullptr ? "PAPERCONF=" : "", shown);
#else
        snprintf(out, room, "%s", "a papersize file");
#endif
    }
}

#if JOTPRINT_LIBPAPER == 1
// Tell whether libpaper 1 may read the paper file PAPERCONF names: a
// regular file of at most 4 KiB; false with the failure set for any other,
// which libpaper would read to its end, however long. Its own file is the
// system's, and libpaper's to read.
bool paper_file_readable(JotprintPdfJob* job, const char* source)
{
    const char* path = named_paper_file();
    if (path == nullptr)
        return true;
    constexpr off_t MAX_PAPER_FILE = 4096; // a name and some comments
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(job, "%s: %s", source, strerror(errno));
    // Its size is read, not taken from its status: a file of /proc says 0.
    struct stat status;
    bool ok = fstat(fd, &status) == 0;
    int error = errno;
    char bytes[MAX_PAPER_FILE + 1];
    ssize_t got = 0;
    while (ok && S_ISREG(status.st_mode) && size_t(got) < sizeof bytes) {
        ssize_t n = read(fd, bytes + got, sizeof bytes - size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            error = errno;
        }
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    if (!ok)
        return fail(job, "%s: %s", source, strerror(error));
    if (!S_ISREG(status.st_mode))
        return fail(job, "%s is not a regular file", source);
    if (got > MAX_PAPER_FILE)
        return fail(job, "%s is larger than 4 KiB", source);
    return true;
}
#endif

// Write the names of the papers libpaper knows into out, each once (a
// name listed twice, as libpaper 2 lists Letter by two sizes, is shown
// where it is first), ", " between them; a name that would not fit whole
// ends the list with "...".
void known_papers(char* out, size_t room)
{
    size_t used = 0;
    out[0] = '\0';
    for (const struct paper* p = paperfirst(); p != nullptr; p = papernext(p)) {
        if (paperinfo(papername(p)) != p)
            continue;
        const char* gap = used > 0 ? ", " : "";
        size_t length = strlen(gap) + strlen(papername(p));
        if (used + length + sizeof ", ..." > room) {
            snprintf(out + used, room - used, "%s...", gap);
            return;
        }
        used += size_t(snprintf(out + used, room - used, "%s%s", gap, papername(p)));
    }
}

// Read a decimal number (digits, then perhaps a point and digits) at p
// into value; where it ends, or nullptr when none starts there.
const char* read_number(const char* p, double& value)
{
    value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits)
        value = value * 10 + (*p - '0');
    if (digits == 0)
        return nullptr;
    if (*p == '.') {
        double place = 1;
        int decimals = 0;
        for (++p; *p >= '0' && *p <= '9' && decimals < 6; ++p, ++decimals)
            value += (*p - '0') * (place /= 10);
        if (decimals == 0)
            return nullptr;
    }
    return p;
}

// The size in points of a self-describing media name, as a print queue's
// media option gives it (CLASS_NAME_WxHin or ..._WxHmm: iso_a4_210x297mm,
// na_letter_8.5x11in); false when name is not one.
bool media_size(const char* name, double& width, double& height)
{
    const char* first = strchr(name, '_');
    const char* last = strrchr(name, '_');
    if (first == nullptr || first == name || last == first + 1 || last == first)
        return false;
    const char* p = read_number(last + 1, width);
    if (p == nullptr || (*p != 'x' && *p != 'X') || (p = read_number(p + 1, height)) == nullptr)
        return false;
    double points = strcasecmp(p, "in") == 0   ? POINTS_PER_INCH
                    : strcasecmp(p, "mm") == 0 ? POINTS_PER_INCH / 25.4
                                               : 0;
    width *= points;
    height *= points;
    return points > 0;
}

// Tell whether a paper of width by height points is one to print on: 1 to
// 200 inches each way.
bool printable(double width, double height)
{
    return width >= MIN_PAPER && height >= MIN_PAPER && width <= MAX_PAPER && height <= MAX_PAPER;
}

// Name the paper the PDF is made on, by name and of the size given in
// points, in job->paper: as name is, where it is a self-describing media
// name, else as om_NAME_WxHmm (lower case, every sign but a letter, a
// digit or a point a '-'), a name CUPS takes by the size it holds, whatever
// its own papers are called.
void name_paper(JotprintPdfJob* job, const char* name, double width, double height)
{
    double w = 0, h = 0;
    if (media_size(name, w, h)) {
        snprintf(job->paper, sizeof job->paper, "%s", name);
        return;
    }
    char part[48] = "paper";
    if (*name != '\0') {
        size_t n = 0;
        for (; name[n] != '\0' && n + 1 < sizeof part; ++n) {
            auto c = uint8_t(name[n]);
            part[n] = char((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ? c
                           : c >= 'A' && c <= 'Z'                                       ? c + 32
                                                                                        : '-');
        }
        part[n] = '\0';
    }
    char mm[2][16]; // a paper of at most 200 inches each way: 5080 mm
    for (int k = 0; k < 2; ++k) {
        snprintf(mm[k], sizeof mm[k], "%.2f", (k == 0 ? width : height) * 25.4 / POINTS_PER_INCH);
        char* end = mm[k] + strlen(mm[k]);
        while (end[-1] == '0')
            *--end = '\0';
        if (end[-1] == '.')
            end[-1] = '\0';
    }
    snprintf(job->paper, sizeof job->paper, "om_%s_%sx%smm", part, mm[0], mm[1]);
}

// The size of the print queue's paper in points; false when it has none,
// or one that is not a paper to print on (a queue may name a custom size,
// or a list).
bool queue_paper(const JotprintPdfJob* job, double& width, double& height)
{
    if (job->paper_size != nullptr || job->queue_media == nullptr)
        return false;
    bool found = media_size(job->queue_media, width, height);
    if (!found) {
        paperinit();
        if (const struct paper* known = paperinfo(job->queue_media)) {
            width = paperpswidth(known);
            height = paperpsheight(known);
            found = true;
        }
        paperdone();
    }
    return found && printable(width, height);
}

// The size of the paper in points: --paper's, or the system's as libpaper
// finds it, by a name libpaper knows (in any case: a4, Letter) or a
// self-describing media name; false with the failure set (listing the
// names libpaper knows) for any other, or for a paper too small or too
// large to print on.
bool paper_size(JotprintPdfJob* job, double& width, double& height)
{
    if (queue_paper(job, width, height)) {
        name_paper(job, job->queue_media, width, height);
        return true;
    }
    char source[300];
    paper_source(job, source, sizeof source);
#if JOTPRINT_LIBPAPER == 1
    if (job->paper_size == nullptr && getenv("PAPERSIZE") == nullptr &&
        !paper_file_readable(job, source))
        return false;
#endif
    paperinit();
    char* system = job->paper_size == nullptr ? systempapername() : nullptr;
    const char* name = job->paper_size != nullptr ? job->paper_size
                       : system != nullptr        ? system
                                                  : "letter";
    const struct paper* found = nullptr;
    bool ok = media_size(name, width, height) || (found = paperinfo(name)) != nullptr;
    if (found != nullptr) {
        width = paperpswidth(found);
        height = paperpsheight(found);
    }
    char shown[128] = "\"\""; // an empty name, as PAPERSIZE may give
    if (*name != '\0')
        jot::shown_name(name, shown, sizeof shown);
    const char* from = *source != '\0' ? ", from " : "";
    if (!ok) {
        char known[640];
        known_papers(known, sizeof known);
        fail(job,
             "unknown paper %s%s%s (the papers are %s, and media names such as "
             "iso_a4_210x297mm)",
             shown, from, source, known);
    } else if (!printable(width, height)) {
        ok = fail(job, "paper %s%s%s is %g by %g points: a page is 1 to 200 inches each way", shown,
                  from, source, width, height);
    } else {
        name_paper(job, name, width, height);
    }
    free(system);
    paperdone();
    return ok;
}

// Tell whether the file at path is a regular file, opened without waiting
// (a FIFO would wait for a writer for ever); false with errno set (EINVAL
// for another kind of file) when it is not.
bool regular_file(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    if (!regular)
        errno = EINVAL;
    return regular;
}

// The most bytes fontconfig is let read of the file FONTCONFIG_FILE names:
// a configuration is text, and far shorter.
constexpr size_t MAX_FONTCONFIG_FILE = 1024 * 1024;

// Put in path (room bytes) the file fontconfig reads its configuration
// from, found as fontconfig finds it, where FONTCONFIG_FILE names one (under
// FONTCONFIG_SYSROOT, beginning with ~ for HOME, or else in one of the
// folders of FONTCONFIG_PATH or /etc/fonts); "" where it names one that is
// in none of them; false where it names none.
bool fontconfig_file(char* path, size_t room)
{
    const char* named = getenv("FONTCONFIG_FILE");
    if (named == nullptr || *named == '\0')
        return false;
    const char* root = getenv("FONTCONFIG_SYSROOT");
    const char* home = getenv("HOME");
    path[0] = '\0';
    if (named[0] == '/') {
        snprintf(path, room, "%s%s", root != nullptr ? root : "", named);
    } else if (named[0] == '~') {
        if (home != nullptr)
            snprintf(path, room, "%s%s%s", home, named[1] == '/' ? "" : "/", named + 1);
    } else {
        const char* folders = getenv("FONTCONFIG_PATH");
        char list[4096];
        snprintf(list, sizeof list, "%s%s/etc/fonts", folders != nullptr ? folders : "",
                 folders != nullptr ? ":" : "");
        for (char* folder = strtok(list, ":"); folder != nullptr; folder = strtok(nullptr, ":")) {
            snprintf(path, room, "%s/%s", folder, named);
            if (access(path, R_OK) == 0)
                return true;
        }
        path[0] = '\0';
    }
    return true;
}

// Tell whether fontconfig may read the file FONTCONFIG_FILE names, as the
// paper file is checked: a regular file of at most MAX_FONTCONFIG_FILE
// bytes (one that is endless or never ends would have it read for ever);
// false with the failure set when it may not. Its size is read, not taken
// from its status: a file of /proc says 0.
bool fontconfig_file_readable(JotprintPdfJob* job)
{
    char path[4096];
    if (!fontconfig_file(path, sizeof path))
        return true;
    char source[300];
    char shown[256];
    jot::shown_name(getenv("FONTCONFIG_FILE"), shown, sizeof shown);
    snprintf(source, sizeof source, "FONTCONFIG_FILE=%s", shown);
    if (path[0] == '\0')
        return fail(job, "%s: %s", source, strerror(ENOENT));
    if (!regular_file(path))
        return errno == EINVAL ? fail(job, "%s is not a regular file", source)
                               : fail(job, "%s: %s", source, strerror(errno));
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(job, "%s: %s", source, strerror(errno));
    size_t size = 0;
    char bytes[16384];
    ssize_t got = 0;
    while (size <= MAX_FONTCONFIG_FILE &&
           ((got = read(fd, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR)))
        size += got > 0 ? size_t(got) : 0;
    int error = errno;
    close(fd);
    if (got < 0)
        return fail(job, "%s: %s", source, strerror(error));
    if (size > MAX_FONTCONFIG_FILE)
        return fail(job, "%s is larger than 1 MiB", source);
    return true;
}

// DejaVu Sans Mono, opened with FreeType, as the face cairo draws with.
class Font {
  public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    // Open the font: the file that fonts-dejavu-core installs, or, when that
    // is not there, the one fontconfig finds; false with the failure set
    // when neither is DejaVu Sans Mono.
    bool open(JotprintPdfJob* job);

    // The face cairo draws with: the font, unhinted.
    cairo_font_face_t* face() const { return cairo_; }

    // The font's glyph for a code point.
    unsigned long glyph_index(uint16_t code_point) const
    {
        return FT_Get_Char_Index(face_, code_point);
    }

  private:
    bool open_file(const char* path, int index);

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    cairo_font_face_t* cairo_ = nullptr;
    bool fontconfig_ = false; // started, for a font not where it is installed
};

// Close the FreeType face once cairo lets go of it.
void done_face(void* face)
{
    FT_Done_Face(static_cast<FT_Face>(face));
}

bool Font::open(JotprintPdfJob* job)
{
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return fail(job, "FreeType does not start");
    }
    if (open_file(FONT_FILE, 0))
        return true;
    if (!fontconfig_file_readable(job))
        return false;
    fontconfig_ = FcInit();
    if (!fontconfig_)
        return fail(job, "fontconfig does not start");
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(FAMILY));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    int index = 0;
    bool found = match != nullptr &&
                 FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                 FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch &&
                 open_file(reinterpret_cast<const char*>(file), index);
    if (match != nullptr)
        FcPatternDestroy(match);
    return found || fail(job, "the font %s is not installed (install fonts-dejavu-core)", FAMILY);
}

// Open the font file at path (its face index), for cairo too; false when
// it is no regular file, cannot be opened or is another font (fontconfig
// offers the nearest).
bool Font::open_file(const char* path, int index)
{
    FT_Face face = nullptr;
    if (!regular_file(path) || FT_New_Face(library_, path, index, &face) != 0)
        return false;
    if (face->family_name == nullptr || strcmp(face->family_name, FAMILY) != 0 ||
        (face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    static const cairo_user_data_key_t key = {};
    cairo_font_face_t* cairo = cairo_ft_font_face_create_for_ft_face(face, LOAD_FLAGS);
    if (cairo_font_face_set_user_data(cairo, &key, face, done_face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairo);
        FT_Done_Face(face);
        return false;
    }
    face_ = face;
    cairo_ = cairo;
    return true;
}

Font::~Font()
{
    if (cairo_ != nullptr)
        cairo_font_face_destroy(cairo_);
    cairo_debug_reset_static_data(); // cairo's caches, which let go of the face
    if (library_ != nullptr)
        FT_Done_FreeType(library_);
    if (fontconfig_)
        FcFini(); // the module leaves nothing behind it
}

// Hand cairo's output to the job's writer.
cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length)
{
    auto* job = static_cast<JotprintPdfJob*>(closure);
    return job->write(job->context, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Text as valid UTF-8, which cairo requires, in memory of its own (to be
// freed): each sequence that is not becomes U+FFFD; nullptr without memory.
char* to_utf8(const char* text)
{
    size_t n = strlen(text);
    auto* out = static_cast<char*>(malloc(3 * n + 1)); // U+FFFD for every byte at most
    if (out == nullptr)
        return nullptr;
    auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t used = 0;
    while (n > 0) {
        bool valid = false;
        size_t length = size_t(jot::utf8_sequence(p, n, valid));
        if (valid)
            memcpy(out + used, p, length);
        else
            memcpy(out + used, "\xEF\xBF\xBD", 3);
        used += valid ? length : 3;
        p += length;
        n -= length;
    }
    out[used] = '\0';
    return out;
}

// A sheet's glyphs, their text, and which text is each glyph's.
struct SheetRun {
    cairo_glyph_t glyphs[SHEET_CELLS];
    cairo_text_cluster_t clusters[SHEET_CELLS];
    char text[3 * SHEET_CELLS + 3];
};

// The device that draws each sheet on a PDF page: all its glyphs, each at
// its cell, with their text, in one run.
class PdfSheets final : public jot::SheetDevice {
  public:
    PdfSheets(cairo_t* cr, const Font& font, const jot::CodePage& code_page, SheetRun& run,
              double scale, double left, double top, double baseline)
        : cr_(cr), run_(run), scale_(scale), left_(left), top_(top), baseline_(baseline)
    {
        for (int byte = 0; byte < 256; ++byte) {
            Cell& cell = cells_[byte];
            uint16_t code_point = code_page.code_point(uint8_t(byte));
            cell.blank = jot::is_blank_cell(uint8_t(byte));
            cell.index = font.glyph_index(code_point);
            cell.utf8 = code_page.utf8(uint8_t(byte));
        }
    }

    void begin_sheet() override
    {
        line_ = 0;
        glyphs_ = 0;
        used_ = 0;
    }

    void line(const uint8_t* cells, int n) override
    {
        while (n > 0 && cells_[cells[n - 1]].blank)
            --n;
        double y = line_ * LINE_HEIGHT + baseline_;
        for (int k = 0; k < n; ++k) {
            const Cell& cell = cells_[cells[k]];
            memcpy(run_.text + used_, cell.utf8.bytes, 3);
            used_ += cell.utf8.length;
            run_.glyphs[glyphs_] = {cell.index, k * CELL_WIDTH, y};
            run_.clusters[glyphs_] = {cell.utf8.length, 1};
            ++glyphs_;
        }
        ++line_;
    }

    void end_sheet() override
    {
        cairo_save(cr_);
        cairo_translate(cr_, left_, top_);
        cairo_scale(cr_, scale_, scale_);
        cairo_show_text_glyphs(cr_, run_.text, used_, run_.glyphs, glyphs_, run_.clusters, glyphs_,
                               cairo_text_cluster_flags_t(0));
        cairo_restore(cr_);
        cairo_show_page(cr_);
    }

  private:
    // What a byte's cell shows: its glyph, and the glyph's text.
    struct Cell {
        unsigned long index;
        jot::Utf8Glyph utf8;
        bool blank;
    };

    cairo_t* cr_;
    SheetRun& run_;
    double scale_, left_, top_, baseline_;
    int line_ = 0;
    int glyphs_ = 0; // in run_
    int used_ = 0;   // bytes of run_.text
    Cell cells_[256];
};

} // namespace

extern "C" const JotprintModule jotprint_module = {JOTPRINT_VERSION, sizeof(JotprintPdfJob)};

extern "C" bool jotprint_render_pdf(JotprintPdfJob* job)
{
    const jot::CodePage* code_page = jot::code_page_numbered(job->code_page);
    if (code_page == nullptr)
        return fail(job, "no code page %u", job->code_page);
    double width = 0, height = 0;
    if (!paper_size(job, width, height))
        return false;
    char* title = to_utf8(job->title);
    if (title == nullptr)
        return fail(job, "%s", strerror(ENOMEM));
    Font font;
    if (!font.open(job))
        return free(title), false;

    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_out, job, width, height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title); // a copy is kept
    free(title);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, job->creator);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, font.face());

    // A cell exactly a tenth of an inch wide, a line a sixth of an inch high.
    cairo_set_font_size(cr, LINE_HEIGHT);
    cairo_text_extents_t cell;
    cairo_text_extents(cr, "M", &cell);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, LINE_HEIGHT * CELL_WIDTH / cell.x_advance, LINE_HEIGHT);
    cairo_set_font_matrix(cr, &matrix);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    double baseline = (LINE_HEIGHT + extents.ascent - extents.descent) / 2;

    // The glyphs' box is a little taller than a line, so that box drawing
    // joins: what it reaches past the sheet's first and last lines stays
    // inside the margin too.
    double overflow = (extents.ascent + extents.descent - LINE_HEIGHT) / 2;
    if (overflow < 0)
        overflow = 0;
    double scale = (width - 2 * MARGIN) / SHEET_WIDTH;
    if ((height - 2 * MARGIN) / (SHEET_HEIGHT + 2 * overflow) < scale)
        scale = (height - 2 * MARGIN) / (SHEET_HEIGHT + 2 * overflow);
    if (scale > 1)
        scale = 1;
    double left = (width - SHEET_WIDTH * scale) / 2;
    double top = (height - SHEET_HEIGHT * scale) / 2;
    cairo_set_source_rgb(cr, 0, 0, 0);

    auto* run = static_cast<SheetRun*>(malloc(sizeof(SheetRun)));
    bool held = run != nullptr;
    if (held) {
        PdfSheets sheets(cr, font, *code_page, *run, scale, left, top, baseline);
        jot::Paper paper(sheets);
        paper.feed(job->report, job->size);
        paper.finish();
        free(run);
    }

    cairo_status_t status = held ? cairo_status(cr) : CAIRO_STATUS_NO_MEMORY;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return fail(job, "cairo: %s", cairo_status_to_string(status));
    return true;
}
