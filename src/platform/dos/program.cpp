// The platform of the DOS program.
//
// The note file is read in windows of 16 KiB, so that the directory, the
// records and the text of a note file take a few reads. The console writes
// to the standard output handle, so that COMMAND.COM can redirect it. The
// printer is DOS's own printer service, one byte per call, with its own
// handling of a printer that is not ready.

#include "platform/dos/program.h"

#include "platform/dos/services.h"
#include "run/jotprint.h"

namespace jot::dos {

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
    write(handle, text, length_of(text));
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

bool DosFile::open(const char* name)
{
    return dos::open(name, handle_);
}

// A failed seek or read counts as the end of the file.
size_t DosFile::read_at(uint64_t offset, uint8_t* to, size_t n)
{
    if (offset > UINT32_MAX || n > WINDOW || !seek(handle_, uint32_t(offset)))
        return 0;
    return read(handle_, to, uint16_t(n));
}

void DosConsole::write_line(const char* text)
{
    write_text(STANDARD_OUTPUT, text);
    write_text(STANDARD_OUTPUT, "\r\n");
}

void DosPrinter::overflow(uint8_t byte)
{
    print(byte);
}

NoteStream* DosPlatform::open_note_file(const char* name)
{
    return file_.open(name) ? &stream_ : nullptr;
}

void say_left_out(uint16_t count)
{
    write_text(STANDARD_ERROR, "jotprint: ");
    write_number(STANDARD_ERROR, count);
    write_text(STANDARD_ERROR, count == 1 ? " note" : " notes");
    write_text(STANDARD_ERROR, " left out: the table holds ");
    write_number(STANDARD_ERROR, MAX_NOTES);
    write_text(STANDARD_ERROR, "\r\n");
}

} // namespace jot::dos
