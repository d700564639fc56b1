// Where the report goes on the host: a file, standard output, or lp.

#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace jot::posix {

class Failure;
class StandardStreams;

// Refuse a run whose standard output is the note file, named name, before
// a byte is written to it, as cat refuses: false, said on standard error.
// A standard error that is the note file is shut first, so that no message
// goes into it either. (The note file is never -o FILE either: both are
// told by one rule, in destination.cpp.)
bool streams_spare_note_file(const char* name, StandardStreams& streams, Failure& failure);

// Tell whether -o FILE names standard output: "-", or the file that
// standard output writes to, which the report then goes to on that stream.
bool names_standard_output(const char* file);

// Where the command line sends the report.
struct Destination {
    const char* file = nullptr;  // -o FILE; "-" is standard output
    const char* queue = nullptr; // -P NAME; without it and without a file, the default printer
    const char* title = "";      // the print job's title: the note file's name
    bool raw = false;            // ask lp to pass the bytes to the printer untouched
    const char* media = nullptr; // the paper lp is to print on (-o media=NAME), or the queue's
};

// FILE, or the standard stream that takes the report, as a way of
// delivering it knows it: its name, and once it is open, its descriptor and
// status. All the state a way needs beside the report's bytes.
struct Target {
    const char* path = nullptr; // -o FILE
    const char* name = "";      // as messages name it
    int fd = -1;
    struct stat status {};
};

// The destination, opened before the report is shown on it: what it is
// (a terminal, say) decides the device, and what cannot be opened fails
// the run before anything is made. Opening changes nothing: a new FILE
// is made, and an existing one written, only by deliver().
class Output {
  public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // Open the destination, and decide the way the report goes there; false
    // with the failure set. note_file is the note file's status: the report
    // is never written over it.
    bool open(const Destination& destination, const StandardStreams& streams,
              const struct stat& note_file, Failure& failure);

    // Tell whether the report would reach a terminal.
    bool is_terminal() const;

    // Tell whether the report goes to a printer.
    bool is_printer() const { return way_ == Way::printer; }

    // Ask lp to pass the report to the printer untouched.
    void print_raw() { destination_.raw = true; }

    // Print on the queue named (as lp -d takes it), which must outlive deliver().
    void print_on(const char* queue) { destination_.queue = queue; }

    // Print on the paper named (a media name, as lp -o media= takes it),
    // which must outlive deliver().
    void print_on_paper(const char* media) { destination_.media = media; }

    // Deliver the whole report, n bytes, its way; false with the failure set.
    bool deliver(const uint8_t* report, size_t n, Failure& failure);

  private:
    // The ways a report goes (destination.cpp tells each): to lp; to a
    // standard stream; to a FILE made new, or else late; to one opened only
    // at delivery (a link that leads nowhere yet); to one replaced, or else
    // written in place; to one written in place.
    enum class Way { printer, stream, new_file, through_link, replace, in_place };

    bool allowed(const struct stat& status, Failure& failure) const;
    bool open_existing(Failure& failure);
    void remove_made_through_link() const;

    Way way_ = Way::printer;
    Destination destination_;
    const StandardStreams* streams_ = nullptr;
    const struct stat* note_file_ = nullptr;
    Target file_;
};

} // namespace jot::posix
