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

    // Open the destination; false with the failure set. note_file is the
    // note file's status: the report is never written over it.
    bool open(const Destination& destination, const StandardStreams& streams,
              const struct stat& note_file, Failure& failure);

    // Tell whether the report would reach a terminal.
    bool is_terminal() const;

    // Tell whether the report goes to a printer.
    bool is_printer() const { return kind_ == Kind::printer; }

    // Ask lp to pass the report to the printer untouched.
    void print_raw() { destination_.raw = true; }

    // Deliver the whole report, n bytes; false with the failure set.
    bool deliver(const uint8_t* report, size_t n, Failure& failure);

  private:
    enum class Kind { printer, stream, file, new_file };

    // How the making of a new FILE ended: made; failed; FILE opened new, to
    // be written as an existing one; or a FILE that appeared meanwhile.
    enum class Made { yes, failed, opened, appeared };

    bool allowed(const struct stat& status, Failure& failure) const;
    bool open_file(Failure& failure);
    bool deliver_new(const uint8_t* report, size_t n, Failure& failure);
    Made make_new(const uint8_t* report, size_t n, Failure& failure);
    void remove_made_through_link() const;

    Kind kind_ = Kind::printer;
    Destination destination_;
    const StandardStreams* streams_ = nullptr;
    const struct stat* note_file_ = nullptr;
    const char* name_ = ""; // the destination as messages name it
    int fd_ = -1;           // the stream or the open file
    struct stat status_ {}; // of the open file
};

} // namespace jot::posix
