// The pdf device on the host: its module, loaded when a PDF is made.
//
// The module, jotprint-pdf.so, holds everything that needs cairo,
// FreeType, fontconfig and libpaper, so that the runs of the other devices
// never load them. It is loaded lazily: the module's own references are
// bound at once (it is linked so), those of the libraries it brings only
// when used. It is looked for beside the program (as in the build
// folder), then where it is installed beside it: ../libexec/jotprint from
// the program's folder.

#include "platform/posix/pdf_loader.h"

#include "devices/pdf_module.h"
#include "jotprint_version.h"

#include <dlfcn.h>
#include <elf.h>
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

// The places the PDF module is looked for, from the program's folder.
constexpr const char* PLACES[] = {"", "/../libexec/jotprint"};

// The path of the PDF module in place k of PLACES; false when it has none.
bool module_path(size_t k, char (&path)[PATH_MAX + 32])
{
    char program[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    char* slash = strrchr(program, '/');
    if (slash == nullptr || k >= sizeof PLACES / sizeof PLACES[0])
        return false;
    *slash = '\0';
    return snprintf(path, sizeof path, "%s%s/%s", program, PLACES[k], MODULE) < int(sizeof path);
}

// Tell whether the module at path may be handed to dlopen: a regular file
// (opened without waiting, for a FIFO would wait for a writer for ever),
// an ELF file holding every byte its loaded segments say it does (one cut
// short would be mapped past its end, and the program killed by SIGBUS
// where it is touched); false with the failure set when it may not. One
// that cannot be opened, or is no ELF file at all, passes, for dlopen to
// say why.
bool loadable(const char* path, Failure& failure)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status {};
    Elf64_Ehdr header{};
    bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    bool whole = true;
    if (regular && pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
        memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        for (int k = 0; whole && k < header.e_phnum; ++k) {
            Elf64_Phdr segment{};
            off_t at = off_t(header.e_phoff + uint64_t(k) * sizeof segment);
            whole = pread(fd, &segment, sizeof segment, at) == ssize_t(sizeof segment) &&
                    (segment.p_type != PT_LOAD ||
                     segment.p_offset + segment.p_filesz <= uint64_t(status.st_size));
        }
    }
    close(fd);
    if (!regular)
        return failure.set("cannot make a PDF: %s is not a regular file", Shown(path).text());
    if (!whole)
        return failure.set("cannot make a PDF: %s is cut short", Shown(path).text());
    return true;
}

// Load the PDF module, beside the program or where it is installed; nullptr
// with the failure set when neither loads.
void* load_pdf_module(Failure& failure)
{
    char path[PATH_MAX + 32];
    for (size_t k = 0; module_path(k, path); ++k) {
        if (access(path, F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;
        if (!loadable(path, failure))
            return nullptr;
        if (void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL); module != nullptr)
            return module;
        // The module is there, so a file not found is a library it needs,
        // and only then is cairo asked after.
        const char* error = dlerror();
        const char* missing = strerror(ENOENT);
        size_t length = strlen(error), missing_length = strlen(missing);
        bool library_missing =
            length > missing_length && strcmp(error + length - missing_length, missing) == 0;
        return failure.set("cannot make a PDF: %s%s", Shown(error).text(),
                           library_missing ? " (is cairo installed?)" : ""),
               nullptr;
    }
    return failure.set("cannot make a PDF: the PDF module %s is not installed", MODULE), nullptr;
}

// Add a part of the PDF to the buffer.
bool add_to(void* context, const uint8_t* bytes, size_t n)
{
    auto* out = static_cast<ByteBuffer*>(context);
    out->write(bytes, n);
    return !out->out_of_memory();
}

} // namespace

bool render_pdf(const uint8_t* report, size_t n, const char* title, const char* paper_size,
                const char* queue_media, ByteBuffer& out, Failure& failure)
{
    void* module = load_pdf_module(failure);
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

bool pdf_device_loads(Failure& failure)
{
    char path[PATH_MAX + 32];
    bool there = false;
    for (size_t k = 0; module_path(k, path) && !there; ++k)
        there = access(path, F_OK) == 0 || (errno != ENOENT && errno != ENOTDIR);
    return there && load_pdf_module(failure) != nullptr; // it stays loaded, for the PDF to come
}

} // namespace jot::posix
