// Where the report goes on the host: a file, standard output, or lp.

#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

namespace jot::posix {

class Failure;
class StandardStreams;

// Tell whether two statuses are of one file: of one inode, or of one
// device, by whatever device file it is named.
inline bool same_file(const struct stat& a, const struct stat& b)
{
    bool devices =
        (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) || (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode));
    if (devices && a.st_rdev == b.st_rdev)
        return true;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Tell whether a file, of the status given, may be the note file, of status
// note: the same file, or a regular file of its inode number and size on
// another device, as an overlay shows a file of its lower folder: taken
// for it, so that the note file is never written over by any name.
inline bool may_be_note_file(const struct stat& file, const struct stat& note)
{
    if (same_file(file, note))
        return true;
    return S_ISREG(file.st_mode) && S_ISREG(note.st_mode) && file.st_ino == note.st_ino &&
           file.st_size == note.st_size;
}

// Tell whether -o FILE names standard output: "-", or the file that
// standard output writes to, which the report then goes to on that stream.
bool names_standard_output(const char* file);

// Where the command line sends the report.
struct Destination {
    const char* file = nullptr;  // -o FILE; "-" is standard output
    const char* queue = nullptr; // -P NAME; without it and without a file, the default printer
    const char* title = "";      // the print job's title: the note file's name
    bool raw = false;            // ask lp to pass the bytes to the printer untouched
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
