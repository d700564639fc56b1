// jotprint on a POSIX host: start-up, the platform, and the one exit point.
//
//   jotprint [-hV] [-T DEVICE] [--paper=NAME] [-o FILE | -P NAME] NOTEFILE [KIND]
//
// The options choose how the report is shown and where it goes; NOTEFILE
// and what follows are the run's own command line. The run writes the
// console at once and gathers the report in memory; only a run that
// printed a report, read its note file without a failure and wrote its
// console delivers the report, shown by its device.
// Every failure is carried back here, said once on standard error, and
// turned into the exit status.

#include "platform/posix/command_line.h"
#include "platform/posix/destination.h"
#include "platform/posix/devices.h"
#include "platform/posix/host.h"
#include "platform/posix/note_input.h"
#include "platform/windowed_stream.h"
#include "run/jotprint.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef JOTPRINT_VERSION
#define JOTPRINT_VERSION "unknown"
#endif

namespace jot::posix {

namespace {

// The note file is read in windows of 64 KiB: every offset the core
// computes is 16-bit, so all but its reads on past them fall in the first.
constexpr size_t WINDOW = 64 * 1024;
static_assert(WINDOW > UINT16_MAX, "every 16-bit offset lies in the first window");

// The console: standard output, each line written at once, so that it
// stands before a report written to the same stream.
class StdoutConsole final : public Console {
  public:
    explicit StdoutConsole(Failure& failure) : failure_(failure) {}

    void write_line(const char* text) override
    {
        if (!write_stream(1, text, strlen(text)) || !write_stream(1, "\n", 1))
            failure_.set("cannot write to standard output: %s", strerror(errno));
    }

  private:
    Failure& failure_;
};

// The platform the core runs on here.
class HostPlatform final : public Platform {
  public:
    HostPlatform(uint8_t* window, Failure& failure)
        : stream_(input_, window, WINDOW), console_(failure)
    {
    }

    NoteStream* open_note_file(const char* name) override
    {
        if (!input_.open(name))
            return nullptr;
        stream_.seek(0); // the first window, read now: a file that cannot be read does not exist
        Failure unread;
        return input_.check(unread) ? &stream_ : nullptr;
    }
    Console& console() override { return console_; }
    Printer& printer() override { return report_; }

    const NoteInput& input() const { return input_; }
    const ByteBuffer& report() const { return report_; }

  private:
    NoteInput input_;
    WindowedStream stream_;
    StdoutConsole console_;
    ByteBuffer report_;
};

// Keep descriptors 0 to 2 taken, so that no file opened later becomes one
// of them; a closed standard output stays unwritable.
void hold_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", O_RDONLY);
}

// Write text on standard output and close it; false when it did not all get there.
bool say(const char* text)
{
    return write_stream(1, text, strlen(text)) && close(1) == 0;
}

// Run jotprint and return its exit status.
Status run_program(int argc, char** argv)
{
    Failure failure;
    Options options;
    if (!parse_options(argc, argv, options, failure)) {
        failure.say();
        say_usage();
        return Status::failure;
    }
    if (options.help || options.version) {
        if (options.help ? say_help() : say("jotprint " JOTPRINT_VERSION "\n"))
            return Status::printed;
        warn("cannot write to standard output: %s", strerror(errno));
        return Status::failure;
    }

    // raw, but for a terminal, as ls changes its output for one; a PDF is
    // never written to a terminal, as gzip writes no compressed data there.
    bool onto_terminal =
        options.output != nullptr && strcmp(options.output, "-") == 0 && isatty(1) == 1;
    if (options.device == Device::unset)
        options.device = onto_terminal ? Device::utf8 : Device::raw;
    if (options.device == Device::pdf && onto_terminal) {
        warn("will not write a PDF to a terminal (use -o FILE, or a pipe)");
        return Status::failure;
    }

    // The run sees argv[operands - 1] as its program name and NOTEFILE after it.
    int first = options.operands;
    uint8_t window[WINDOW];
    RunState state;
    HostPlatform host(window, failure);
    Status status = run(state, argc - first + 1, argv + first - 1, host);
    if (state.table.left_out > 0)
        warn("%u note%s left out: the table holds %d", unsigned(state.table.left_out),
             state.table.left_out == 1 ? "" : "s", MAX_NOTES);
    if (status == Status::printed && !failure) {
        if (host.report().out_of_memory())
            failure.set("cannot hold the report: %s", strerror(ENOMEM));
        else if (host.input().check(failure)) {
            Destination destination{options.output, options.queue, argv[first]};
            ByteBuffer made;
            if (const ByteBuffer* shown = shown_by(options.device, host.report(), argv[first],
                                                   options.paper, made, failure))
                deliver(destination, shown->bytes(), shown->size(), host.input().status(), failure);
        }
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
    jot::posix::hold_standard_descriptors();
    signal(SIGPIPE, SIG_IGN); // a closed pipe is seen as EPIPE where it is written
    return int(jot::posix::run_program(argc, argv));
}
