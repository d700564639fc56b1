// jotprint on a POSIX host: start-up, the platform, and the one exit point.
//
//   jotprint [-hV] [-T DEVICE] [--code-page=N] [--paper=NAME]
//            [-o FILE | -P NAME] NOTEFILE [KIND]
//
// The options choose how the report is shown and where it goes; NOTEFILE
// and KIND are the run's own command line. A standard output that
// is the note file is refused before anything is written. The run writes
// the console at once and gathers the report in memory; only a run that
// printed a report, read its note file without a failure and wrote its
// console opens the destination, shows the report by its device (chosen
// by what the destination is, where -T does not name it) and delivers it.
// A device that shows the notes as data (-T json, csv, markdown) has the
// run build them for data, and goes to standard output unless -o names a
// file; it then has the console on standard error.
// Every failure is carried back here, said once on standard error, and
// turned into the exit status.

#include "devices/render.h"
#include "devices/shown_name.h"
#include "jotprint_version.h"
#include "platform/posix/byte_buffer.h"
#include "platform/posix/command_line.h"
#include "platform/posix/destination.h"
#include "platform/posix/failure.h"
#include "platform/posix/lp.h"
#include "platform/posix/note_input.h"
#include "platform/posix/pdf_loader.h"
#include "platform/posix/print_queue.h"
#include "platform/posix/signals.h"
#include "platform/posix/standard_streams.h"
#include "platform/posix/writes.h"
#include "platform/windowed_stream.h"
#include "run/jotprint.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace jot::posix {

namespace {

// The note file is read in windows of 64 KiB: every offset the core
// computes is 16-bit, so all but its reads on past them fall in the first.
constexpr size_t WINDOW = 64 * 1024;
static_assert(WINDOW > UINT16_MAX, "every 16-bit offset lies in the first window");

// The console: standard output, each line written at once, so that it
// stands before a report written to the same stream; warnings on standard
// error. When the notes go to standard output as data, the console goes to
// standard error, so that standard output holds the data alone: there its
// lines are messages beside the data, as the warnings are, and a standard
// error that takes nothing (closed, full, or the note file) loses them,
// not the data.
class HostConsole final : public Console {
  public:
    HostConsole(Failure& failure, int fd) : failure_(failure), fd_(fd) {}

    void write_line(const char* text) override
    {
        if (passing_over_) {
            passing_over_ = false;
            return;
        }
        bool written = write_stream(fd_, text, strlen(text)) && write_stream(fd_, "\n", 1);
        if (!written && fd_ == 1)
            failure_.set("cannot write to standard output: %s", strerror(errno));
    }

    void warn(const char* text) override
    {
        // One line, one write, with nothing to allocate: a warning's text
        // is short, and a name in it too long for the line is cut.
        char line[2048];
        size_t n = sizeof WARNING_PREFIX - 1;
        memcpy(line, WARNING_PREFIX, n);
        shown_name(text, line + n, sizeof line - n - 1);
        n += strlen(line + n);
        line[n++] = '\n';
        write_stream(2, line, n);
    }

    // Leave out the run's next line: its message for a note file it could
    // not open, where the file opened but could not be read, which is no
    // file that does not exist, and is said with the system's reason.
    void pass_over_next_line() { passing_over_ = true; }

  private:
    Failure& failure_;
    int fd_;
    bool passing_over_ = false;
};

// The platform the core runs on here.
class HostPlatform final : public Platform {
  public:
    HostPlatform(uint8_t* window, Failure& failure, int console_fd)
        : stream_(input_, window, WINDOW), console_(failure, console_fd)
    {
    }

    NoteStream* open_note_file(const char* name) override
    {
        if (!input_.open(name))
            return nullptr;
        if (stream_.open())
            return &stream_;
        console_.pass_over_next_line(); // the input's failure says why
        return nullptr;
    }
    Console& console() override { return console_; }
    ByteSink& printer() override { return report_; }

    const NoteInput& input() const { return input_; }
    const ByteBuffer& report() const { return report_; }

  private:
    NoteInput input_;
    WindowedStream stream_;
    HostConsole console_;
    ByteBuffer report_;
};

// Put in takes what a printer's queue takes, as far as the choice of a
// device, or the paper of a PDF, needs to know: CUPS is asked only where no
// device is asked for (its kind), or a PDF is, without --paper (its
// paper). A queue with a driver takes a PDF only where the PDF device
// loads, and unloaded says why where it does not. False, with the failure
// set, when CUPS does not answer in time: lp would wait on it in turn, for
// minutes, and fail.
bool ask_the_queue(const Options& options, PrintQueue& queue, Failure& unloaded, Queue& takes,
                   Failure& failure)
{
    bool kind = options.device == Device::unset;
    bool paper = options.device == Device::pdf && options.paper_size == nullptr;
    takes = Queue::not_asked;
    if (!kind && !paper)
        return true;
    if (!ask_cups(options.program, options.queue, queue))
        return failure.set("cannot print the report: %s%s", queue.why, PRINT_INSTEAD);
    if (!kind)
        return true;
    switch (queue.kind) {
    case JOTPRINT_QUEUE_UNKNOWN:
        takes = Queue::unknown;
        return true;
    case JOTPRINT_QUEUE_RAW:
        takes = Queue::raw;
        return true;
    case JOTPRINT_QUEUE_MIXED:
        takes = Queue::mixed;
        return true;
    case JOTPRINT_QUEUE_DRIVEN:
        break;
    }
    takes = pdf_device_loads(options.program, unloaded) ? Queue::driven : Queue::driven_without_pdf;
    return true;
}

// Say why a printer gets the report's bytes where it would show them
// otherwise than the report has them.
void warn_fallback(Fallback fallback, const Options& options, const PrintQueue& queue,
                   const Failure& unloaded)
{
    const char* name = options.queue != nullptr ? options.queue
                       : queue.name[0] != '\0'  ? queue.name
                                                : nullptr;
    switch (fallback) {
    case Fallback::none:
        break;
    case Fallback::unknown_queue:
        warn("cannot tell what %s%s is (%s), so it gets the report's bytes: use -T pdf if it has "
             "a driver, or -T raw if it is a line printer",
             name != nullptr ? "print queue " : "the default print queue",
             name != nullptr ? Shown(name).text() : "", Shown(queue.why).text());
        break;
    case Fallback::mixed_class:
        warn("the class %s holds raw queues and queues with a driver, so it gets the report's "
             "bytes, which a queue with a driver lays out anew: use -P to choose one of its "
             "queues",
             Shown(name != nullptr ? name : "").text());
        break;
    case Fallback::no_pdf_device:
        if (unloaded)
            warn("the printer lays out the report's bytes anew, so its pages may not match the "
                 "report's; the PDF device would print them as they are, but %s",
                 unloaded.text());
        else
            warn("the printer lays out the report's bytes anew, so its pages may not match the "
                 "report's; install the PDF device, %s, to print them as they are",
                 "jotprint-pdf.so");
        break;
    }
}

// Show the report by its device and deliver it; false with the failure
// set. The device is chosen once the destination is open and, for a
// printer, its queue asked (device.h).
bool show_and_deliver(const Options& options, const HostPlatform& host, const RunState& state,
                      const char* note_file, const StandardStreams& streams, Failure& failure)
{
    Destination destination{options.output, options.queue, note_file};
    Output output;
    if (!output.open(destination, streams, host.input().status(), failure))
        return false;
    PrintQueue queue{};
    Failure unloaded;
    Place place = output.is_printer()    ? Place::printer
                  : output.is_terminal() ? Place::terminal
                                         : Place::file;
    Queue takes = Queue::not_asked;
    if (place == Place::printer && !ask_the_queue(options, queue, unloaded, takes, failure))
        return false;
    DeviceChoice choice = choose_device(options.device, place, takes);
    if (choice.refused)
        return failure.set("will not write %s to a terminal (use -o FILE, or a pipe)",
                           row_of(options.device)->called);
    warn_fallback(choice.fallback, options, queue, unloaded);
    if (queue.name[0] != '\0')
        output.print_on(queue.name);
    if (choice.untouched)
        output.print_raw();

    Device device = choice.device;
    const ByteBuffer& report = host.report();
    ByteBuffer made;
    PaperName paper = "";
    if (device == Device::pdf) {
        if (!render_pdf(options.program, report.bytes(), report.size(), *options.code_page,
                        note_file, options.paper_size,
                        queue.media[0] != '\0' ? queue.media : nullptr, made, paper, failure))
            return false;
        // A PDF on the queue's paper goes as it is; on --paper's, lp is
        // told it, so that CUPS prints on the paper the PDF was made for
        // rather than fitting it to the queue's.
        if (options.paper_size != nullptr && place == Place::printer)
            output.print_on_paper(paper);
    } else {
        render(device, *options.code_page, RunResult{report.bytes(), report.size(), state}, made);
    }
    if (made.out_of_memory())
        return failure.set("cannot hold the report: %s", strerror(ENOMEM));
    const ByteBuffer& shown = device == Device::raw ? report : made;
    return output.deliver(shown.bytes(), shown.size(), failure);
}

// Write text on standard output and close it; false when it did not all get there.
bool say(const char* text)
{
    return write_stream(1, text, strlen(text)) && close(1) == 0;
}

// Run jotprint and return its exit status.
Status run_program(int argc, char** argv, StandardStreams& streams)
{
    // Nothing is written, a message no more than the help, before the note
    // file is known to be safe from the standard streams.
    Failure failure;
    Options options;
    bool understood = parse_options(argc, argv, options, failure);
    if (options.note_file != nullptr) {
        Failure unsafe;
        if (!streams_spare_note_file(options.note_file, streams, unsafe)) {
            unsafe.say();
            return Status::failure;
        }
    }
    if (!understood) {
        failure.say();
        say_usage();
        return Status::failure;
    }
    if (options.help || options.version) {
        if (options.help ? say_help() : say("jotprint " JOTPRINT_VERSION "\n"))
            return Status::printed;
        failure.set("cannot write to standard output: %s", strerror(errno));
        failure.say();
        return Status::failure;
    }

    if (!take_environment(options, failure)) {
        failure.say();
        return Status::failure;
    }

    uint8_t window[WINDOW];
    RunState state;
    bool data = shows_data(options.device);
    state.notes_for = data ? NotesFor::data : NotesFor::report;
    int console_fd = data && names_standard_output(options.output) ? 2 : 1;
    HostPlatform host(window, failure, console_fd);
    // The run's own command line: its name, NOTEFILE and KIND.
    const char* line[] = {argv[0], options.note_file, options.kind};
    int words = options.note_file == nullptr ? 1 : options.kind == nullptr ? 2 : 3;
    Status status = run(state, words, line, host);
    if (!failure)
        host.input().check(failure); // a read failed: the run saw bytes the file does not hold
    if (status == Status::printed && !failure) {
        if (host.report().out_of_memory())
            failure.set("cannot hold the report: %s", strerror(ENOMEM));
        else
            show_and_deliver(options, host, state, options.note_file, streams, failure);
    }
    if (failure) {
        failure.say();
        return Status::failure;
    }
    return status;
}

} // namespace

} // namespace jot::posix

int main(int argc, char** argv)
{
    jot::posix::StandardStreams streams;
    streams.hold();
    jot::posix::take_signals_at_start();
    return int(jot::posix::run_program(argc, argv, streams));
}
