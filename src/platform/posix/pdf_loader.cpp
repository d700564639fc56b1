// The pdf device on the host: its module, loaded when a PDF is made.
//
// The module, jotprint-pdf.so, holds everything that needs cairo,
// fontconfig and libpaper, so that the runs of the other devices never
// load them. It is looked for beside the program (as in the build
// folder), then where it is installed beside it: ../libexec/jotprint from
// the program's folder.

#include "platform/posix/pdf_loader.h"

#include "devices/pdf_module.h"
#include "jotprint_version.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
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

// Load the PDF module, beside the program or where it is installed; nullptr
// with the failure set when neither loads.
void* load_pdf_module(Failure& failure)
{
    const char* error = "";
    char path[PATH_MAX + 32];
    for (size_t k = 0; module_path(k, path); ++k) {
        if (access(path, F_OK) != 0)
            continue;
        if (void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL); module != nullptr)
            return module;
        error = dlerror();
    }
    if (*error == '\0')
        failure.set("cannot make a PDF: the PDF module %s is not installed", MODULE);
    else
        failure.set("cannot make a PDF: %s (is cairo installed?)", error);
    return nullptr;
}

// Add a part of the PDF to the buffer.
bool add_to(void* context, const uint8_t* bytes, size_t n)
{
    auto* out = static_cast<ByteBuffer*>(context);
    out->write(bytes, n);
    return !out->out_of_memory();
}

} // namespace

bool render_pdf(const uint8_t* report, size_t n, const char* title, const char* paper,
                ByteBuffer& out, Failure& failure)
{
    void* module = load_pdf_module(failure);
    if (module == nullptr)
        return false;
    auto render = reinterpret_cast<JotprintRenderPdf>(dlsym(module, "jotprint_render_pdf"));
    if (render == nullptr)
        return failure.set("cannot make a PDF: %s", dlerror());
    JotprintPdfJob job{report, n, title, "jotprint " JOTPRINT_VERSION, paper, add_to, &out, {}};
    bool made = render(&job); // the module stays loaded, with its libraries, to the end
    if (!made)
        return failure.set("%s", job.failure);
    if (out.out_of_memory())
        return failure.set("cannot hold the PDF: %s", strerror(ENOMEM));
    return true;
}

bool pdf_device_installed()
{
    char path[PATH_MAX + 32];
    for (size_t k = 0; module_path(k, path); ++k)
        if (access(path, F_OK) == 0)
            return true;
    return false;
}

} // namespace jot::posix
