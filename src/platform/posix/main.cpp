// jotprint on a POSIX host: start-up, the platform, and the one exit point.
//
//   jotprint [-hV] [-o FILE | -P NAME] NOTEFILE [KIND]
//
// The options choose where the report goes; NOTEFILE and what follows are
// the run's own command line. Every failure is carried back here, reported
// once on standard error, and turned into the exit status.

#include "platform/posix/console.h"
#include "platform/posix/fail.h"
#include "platform/posix/io.h"
#include "platform/posix/note_file.h"
#include "platform/posix/options.h"
#include "platform/posix/output.h"
#include "run/jotprint.h"

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

#ifndef JOTPRINT_VERSION
#define JOTPRINT_VERSION "unknown"
#endif

namespace jotprint {

namespace {

// The platform the core runs on here.
class Host final : public jot::Platform {
  public:
    explicit Host(std::unique_ptr<Sink> sink) : report_(std::move(sink)) {}

    jot::NoteStream* open_note_file(const char* name) override
    {
        file_.emplace();
        return file_->open(name) ? &*file_ : nullptr;
    }
    jot::Console& console() override { return console_; }
    jot::Printer& printer() override { return report_; }

    Console& host_console() { return console_; }
    Report& report() { return report_; }

  private:
    std::optional<NoteFile> file_;
    Console console_;
    Report report_;
};

// Keep descriptors 0 to 2 taken, so that no file opened later becomes one
// of them; a closed standard output stays unwritable.
void hold_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0)
            ::open("/dev/null", O_RDONLY);
}

// Write text on standard output; the status says whether it all got there.
Exit say(const std::string& text)
{
    if (write_all(1, text.data(), text.size()) && ::close(1) == 0)
        return Exit::printed;
    warn("cannot write to standard output", reason(errno));
    return Exit::failure;
}

// Run jotprint and return its exit status.
Exit run_program(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        warn("bad command line", error);
        std::string line = usage();
        write_all(2, line.data(), line.size());
        return Exit::failure;
    }
    if (options.help)
        return say(help());
    if (options.version)
        return say("jotprint " JOTPRINT_VERSION "\n");

    // The run sees argv[operands - 1] as its program name and NOTEFILE after it.
    int first = options.operands;
    std::string title = first < argc ? argv[first] : "";
    Host host(make_sink(options.destination, title));
    std::unique_ptr<jot::RunState> state(new jot::RunState); // run() clears it
    jot::Status status = jot::run(*state, argc - first + 1, argv + first - 1, host);

    bool delivered = status != jot::Status::printed || host.report().finish();
    if (!delivered)
        warn(host.report().sink().what(), host.report().sink().why());
    if (host.host_console().error() != 0) {
        warn("cannot write to standard output", reason(host.host_console().error()));
        return Exit::failure;
    }
    if (!delivered)
        return Exit::failure;
    return status == jot::Status::printed    ? Exit::printed
           : status == jot::Status::no_notes ? Exit::no_notes
                                             : Exit::failure;
}

} // namespace

} // namespace jotprint

int main(int argc, char** argv)
{
    jotprint::hold_standard_descriptors();
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is reported, not fatal
    return int(jotprint::run_program(argc, argv));
}
