// The pdf device on the host: its module, loaded when a PDF is made.
//
// The module, jotprint-pdf.so, holds everything that needs cairo,
// FreeType, fontconfig and libpaper, so that the runs of the other devices
// never load them. It is loaded lazily: the module's own references are
// bound at once (it is linked so), those of the libraries it brings only
// when used. It is found where the host finds its modules (modules.h).

#include "platform/posix/pdf_loader.h"

#include "devices/pdf_module.h"
#include "jotprint_version.h"
#include "platform/posix/modules.h"
#include "platform/posix/reads.h"

#include <dlfcn.h>
#if __has_include(<elf.h>)
#include <elf.h>
#endif
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr const char* MODULE = "jotprint-pdf.so";

// Tell whether something stands where the PDF module is looked for, for
// the program started as program, its path in path.
bool module_there(const char* program, char (&path)[PATH_MAX])
{
    return module_path(MODULE, program, path) &&
           (access(path, F_OK) == 0 || (errno != ENOENT && errno != ENOTDIR));
}

#if __has_include(<elf.h>)

// Tell whether the ELF file open as fd, of size bytes, holds every byte its
// loaded segments say it does: one cut short would be mapped past its end,
// and the program killed by SIGBUS where it is touched. One that is no ELF
// file at all passes, for dlopen to say what it is.
bool whole_library(int fd, uint64_t size)
{
    Elf64_Ehdr header{};
    if (read_all(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    for (int k = 0; k < header.e_phnum; ++k) {
        Elf64_Phdr segment{};
        uint64_t at = header.e_phoff + uint64_t(k) * sizeof segment;
        if (at > uint64_t(INT64_MAX) ||
            read_all(fd, &segment, sizeof segment, int64_t(at)) != ssize_t(sizeof segment) ||
            (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > size))
            return false;
    }
    return true;
}

#else

// Without the ELF format's description, a library is taken as dlopen takes it.
bool whole_library(int, uint64_t)
{
    return true;
}

#endif

// Tell whether the module at path may be handed to dlopen: a regular file
// (opened without waiting, for a FIFO would wait for a writer for ever),
// whole; false with the failure set when it may not. One that cannot be
// opened passes, for dlopen to say why.
bool loadable(const char* path, Failure& failure)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status {};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    bool whole = !regular || whole_library(fd, uint64_t(status.st_size));
    close(fd);
    if (!regular)
        return failure.set("cannot make a PDF: %s is not a regular file", Shown(path).text());
    if (!whole)
        return failure.set("cannot make a PDF: %s is cut short", Shown(path).text());
    return true;
}

// Load the PDF module of the program started as program; nullptr with the
// failure set when it does not load.
void* load_pdf_module(const char* program, Failure& failure)
{
    char path[PATH_MAX];
    if (!module_there(program, path))
        return failure.set("cannot make a PDF: the PDF module %s is not installed", MODULE),
               nullptr;
    if (!loadable(path, failure))
        return nullptr;
    if (void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL); module != nullptr)
        return module;
    // The module is there, so a file not found is a library it needs, and
    // only then is cairo asked after.
    const char* error = dlerror();
    const char* missing = strerror(ENOENT);
    size_t length = strlen(error), missing_length = strlen(missing);
    bool library_missing =
        length > missing_length && strcmp(error + length - missing_length, missing) == 0;
    return failure.set("cannot make a PDF: %s%s", Shown(error).text(),
                       library_missing ? " (is cairo installed?)" : ""),
           nullptr;
}

// Add a part of the PDF to the buffer.
bool add_to(void* context, const uint8_t* bytes, size_t n)
{
    auto* out = static_cast<ByteBuffer*>(context);
    out->write(bytes, n);
    return !out->out_of_memory();
}

} // namespace

bool render_pdf(const char* program, const uint8_t* report, size_t n, const char* title,
                const char* paper_size, const char* queue_media, ByteBuffer& out, Failure& failure)
{
    void* module = load_pdf_module(program, failure);
    if (module == nullptr)
        return false;
    auto render = reinterpret_cast<JotprintRenderPdf>(dlsym(module, "jotprint_render_pdf"));
    if (render == nullptr)
        return failure.set("cannot make a PDF: %s", Shown(dlerror()).text());
    JotprintPdfJob job{report, n,    title, "jotprint " JOTPRINT_VERSION, paper_size, queue_media,
                       add_to, &out, {}};
    bool made = render(&job); // the module stays loaded, with its libraries, to the end
    if (out.out_of_memory())
        return failure.set("cannot make a PDF: cannot hold it: %s", strerror(ENOMEM));
    if (!made)
        return failure.set("cannot make a PDF: %s", job.failure);
    return true;
}

bool pdf_device_loads(const char* program, Failure& failure)
{
    char path[PATH_MAX];
    return module_there(program, path) &&
           load_pdf_module(program, failure) != nullptr; // it stays, for the PDF
}

} // namespace jot::posix
