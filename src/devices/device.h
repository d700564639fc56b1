// The output devices, as -T names them: one table, and the one choice of
// a run's device.
//
// A device shows the report of a run as one of three things:
//
//   report  the report's bytes, as the printer takes them (raw)
//   sheets  the paper those bytes make (src/paper): utf8 as text for
//           screens and files, pdf as PDF pages, drawn by a module of its
//           own (pdf_module.h) that a platform loads only for it, so that
//           no other run pays for its libraries
//   data    the table's notes as data (notes_data.h), from a run that built
//           them for data: files for other programs, not pages
//
// Each row says what its device is, where it may go and how it is drawn;
// choose_device() decides, from the rows alone, the device of a run and
// what is refused, for the host and the page alike. A new device is a row
// here and a file of its own that draws it.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot {

class ByteSink;
struct CodePage;
struct RunResult;

enum class Device : uint8_t { unset, raw, utf8, pdf, json, csv, markdown };

// What a device shows.
enum class Shows : uint8_t { report, sheets, data };

// Whether a device's output may go to a terminal.
enum class OnTerminal : uint8_t {
    yes,        // text that holds no control byte but line ends
    when_asked, // bytes that may act on the terminal: only when -T names the device
    never,      // a file format no terminal shows (a PDF), as gzip writes nothing there
};

// How a device writes a run's result on out, each byte by its glyph in
// the code page; nullptr for the devices drawn elsewhere (raw is the report
// itself, pdf is drawn by its module).
using Draw = void (*)(const CodePage& code_page, const RunResult& result, ByteSink& out);

// The draws, each defined by its device's own file.
void draw_utf8(const CodePage& code_page, const RunResult& result, ByteSink& out);
void draw_json(const CodePage& code_page, const RunResult& result, ByteSink& out);
void draw_csv(const CodePage& code_page, const RunResult& result, ByteSink& out);
void draw_markdown(const CodePage& code_page, const RunResult& result, ByteSink& out);

// A device, and all that is known of it.
struct DeviceRow {
    Device device;
    const char* name; // as -T names it
    Shows shows;
    bool prints;             // a printer takes it
    OnTerminal on_terminal;  // where a terminal takes it
    bool for_terminal;       // the device a terminal gets when none is asked for
    bool for_file;           // the device a file (a pipe, any stream) gets when none is
    bool to_standard_output; // without -o it goes to standard output, not a printer
    Draw draw;
    const char* called; // what its output is called in a message ("a PDF")
    const char* about;  // what it is, as --help says it after its name
    const char* ending; // the ending of the file the page saves it in ("" for none)
    const char* type;   // the media type of that file
    const char* save;   // the page's button that saves it ("" for none)
};

inline constexpr DeviceRow DEVICES[] = {
    {Device::raw, "raw", Shows::report, true, OnTerminal::when_asked, false, true, false, nullptr,
     "the report's bytes", "the report's bytes, as a line printer takes them", ".report",
     "application/octet-stream", "Save report"},
    {Device::utf8, "utf8", Shows::sheets, false, OnTerminal::yes, true, false, false, draw_utf8,
     "text", "its pages as text for screens and files", ".txt", "text/plain;charset=utf-8",
     "Save text"},
    {Device::pdf, "pdf", Shows::sheets, true, OnTerminal::never, false, false, false, nullptr,
     "a PDF", "one PDF page for each page of the report", "", "", ""},
    {Device::json, "json", Shows::data, false, OnTerminal::yes, false, false, true, draw_json,
     "JSON", "the notes as one JSON text", ".json", "application/json", "Save JSON"},
    {Device::csv, "csv", Shows::data, false, OnTerminal::yes, false, false, true, draw_csv, "CSV",
     "the notes as comma-separated values", ".csv", "text/csv;charset=utf-8", "Save CSV"},
    {Device::markdown, "markdown", Shows::data, false, OnTerminal::yes, false, false, true,
     draw_markdown, "Markdown", "the notes as CommonMark", ".md", "text/markdown;charset=utf-8",
     "Save Markdown"},
};
inline constexpr size_t DEVICE_COUNT = sizeof DEVICES / sizeof DEVICES[0];

// The row of a device; nullptr for Device::unset.
const DeviceRow* row_of(Device device);

// Tell whether a device shows the notes as data, and so needs a run that
// built them for data (NotesFor::data) rather than the report.
bool shows_data(Device device);

// The device called name; Device::unset when there is none.
Device device_named(const char* name);

// Where a run's output goes, as the choice of its device sees it.
enum class Place : uint8_t {
    file,     // a file, a pipe, standard output: anything but a terminal or a printer
    terminal, // a terminal, by the descriptor the output goes to
    printer,  // a print queue, through lp
};

// What a printer's queue takes, as CUPS tells it, where the device is not
// asked for.
enum class Queue : uint8_t {
    not_asked,          // not (or not yet) asked
    raw,                // raw, or a class of raw queues: the bytes go to the printer as they are
    driven,             // with a driver, or a class of them, and the PDF device can be made
    driven_without_pdf, // with a driver, but the PDF device cannot be made
    mixed,              // a class of both
    unknown,            // CUPS cannot tell
};

// Why a printer gets a device it may not show as the report is.
enum class Fallback : uint8_t { none, unknown_queue, mixed_class, no_pdf_device };

// What a run's device is to be.
struct DeviceChoice {
    Device device = Device::unset; // unset when refused, or for a queue not yet asked
    bool refused = false;          // the device asked for may not go to the place
    Fallback fallback = Fallback::none;
    bool untouched = false; // the printer is to pass the bytes on as they are (lp -o raw)
};

// Choose the device of a run: the one asked for (-T; Device::unset for
// none) where it may go to the place, else by what the place is: for a
// terminal and a file their rows', for a printer what its queue takes.
DeviceChoice choose_device(Device asked, Place place, Queue queue = Queue::not_asked);

} // namespace jot
