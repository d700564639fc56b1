// The platform of the DOS program.
//
// The note file is read in windows of 16 KiB, so that the directory, the
// records and the text of a note file take a few reads. The console writes
// to the standard output handle, so that COMMAND.COM can redirect it, and
// its warnings to the standard error handle. The printer is DOS's own
// printer service, one byte per call, with its own handling of a printer
// that is not ready.

#include "platform/dos/program.h"

#include "platform/dos/services.h"
#include "run/jotprint.h"

namespace jot::dos {

namespace {

// Write a string to a handle.
void write_text(uint16_t handle, const char* text)
{
    write(handle, text, uint16_t(text_length(text)));
}

} // namespace

bool DosFile::open(const char* name)
{
    return dos::open(name, handle_);
}

// A failed seek or read gives nothing, and is kept.
size_t DosFile::read_at(uint64_t offset, uint8_t* to, size_t n)
{
    if (offset > UINT32_MAX || n > WINDOW)
        return 0; // more than a window, or past what DOS can seek to: the end of the file
    uint16_t got = 0;
    if (!seek(handle_, uint32_t(offset)) || !read(handle_, to, uint16_t(n), got))
        failed_ = true;
    return got;
}

void DosConsole::write_line(const char* text)
{
    write_text(STANDARD_OUTPUT, text);
    write_text(STANDARD_OUTPUT, "\r\n");
}

void DosConsole::warn(const char* text)
{
    write_text(STANDARD_ERROR, WARNING_PREFIX);
    write_text(STANDARD_ERROR, text);
    write_text(STANDARD_ERROR, "\r\n");
}

void DosPrinter::overflow(uint8_t byte)
{
    print(byte);
}

Status DosPlatform::checked(Status status, const char* name)
{
    if (status != Status::printed || !file_.read_failed())
        return status;
    write_text(STANDARD_ERROR, MESSAGE_PREFIX);
    write_text(STANDARD_ERROR, "cannot read ");
    write_text(STANDARD_ERROR, name);
    write_text(STANDARD_ERROR, ": DOS could not read all of it\r\n");
    return Status::failure;
}

NoteStream* DosPlatform::open_note_file(const char* name)
{
    return file_.open(name) && stream_.open() ? &stream_ : nullptr;
}

} // namespace jot::dos
