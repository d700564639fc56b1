// The platform of the DOS program.
//
// The note file is read in windows of 16 KiB at 16 KiB boundaries, so that
// the directory, the records and the text of a note file take a few reads;
// reads that run on past a window move to the next one. The console writes
// to the standard output handle, so that COMMAND.COM can redirect it. The
// printer is DOS's own printer service, one byte per call, with its own
// handling of a printer that is not ready.

#include "platform/dos/platform.h"

#include "platform/dos/dos.h"
#include "run/jotprint.h"

namespace jotprint_dos {

namespace {

// The length of a string.
uint16_t length_of(const char* text)
{
    uint16_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

// Write a string to a handle.
void write_text(uint16_t handle, const char* text)
{
    dos::write(handle, text, length_of(text));
}

// Write a number in decimal to a handle.
void write_number(uint16_t handle, uint16_t number)
{
    char digits[6];
    int at = 5;
    digits[at] = '\0';
    do {
        digits[--at] = char('0' + number % 10);
        number = uint16_t(number / 10);
    } while (number > 0);
    write_text(handle, digits + at);
}

} // namespace

// Open the file for reading; false when DOS cannot open it.
bool NoteFile::open(const char* name)
{
    return dos::open(name, handle_);
}

// Point next_ and end_ at the buffered bytes from offset on.
void NoteFile::seek_to(uint16_t offset)
{
    uint32_t at = offset & ~uint32_t(WINDOW - 1);
    if (!loaded_ || at != window_at_)
        load(at);
    uint16_t skip = uint16_t(offset - at);
    end_ = buffer_ + length_;
    next_ = skip < length_ ? buffer_ + skip : end_;
}

// The window is used up: read the next and return its first byte, or END_OF_FILE.
int NoteFile::underflow()
{
    if (length_ < WINDOW)
        return jot::END_OF_FILE; // the file ended inside this window
    load(window_at_ + WINDOW);
    if (length_ == 0)
        return jot::END_OF_FILE;
    return *next_++;
}

// Read the window at file offset at; a failed read counts as the end.
void NoteFile::load(uint32_t at)
{
    loaded_ = true;
    window_at_ = at;
    length_ = dos::seek(handle_, at) ? dos::read(handle_, buffer_, WINDOW) : 0;
    next_ = buffer_;
    end_ = buffer_ + length_;
}

// Write text, then a line end.
void Console::write_line(const char* text)
{
    write_text(dos::STANDARD_OUTPUT, text);
    write_text(dos::STANDARD_OUTPUT, "\r\n");
}

// Tell the user that count selected notes did not fit in the table.
void Console::notes_left_out(uint16_t count)
{
    write_text(dos::STANDARD_ERROR, "jotprint: ");
    write_number(dos::STANDARD_ERROR, count);
    write_text(dos::STANDARD_ERROR, " notes left out: the table holds ");
    write_number(dos::STANDARD_ERROR, jot::MAX_NOTES);
    write_text(dos::STANDARD_ERROR, "\r\n");
}

// Write one byte to the standard printer device.
void Printer::overflow(uint8_t byte)
{
    dos::print(byte);
}

jot::NoteStream* Platform::open_note_file(const char* name)
{
    return file_.open(name) ? &file_ : nullptr;
}

} // namespace jotprint_dos
