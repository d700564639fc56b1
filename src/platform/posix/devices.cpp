// The output devices on the host.
//
// raw is the report's bytes, delivered as they are. utf8
// and pdf read the paper (src/paper), never the raw bytes, so that they
// agree with each other and with the browser's sheets. pdf is drawn by a
// module of its own, jotprint-pdf.so, loaded only when it is asked for, so
// that the raw and utf8 runs never pay for loading cairo and the libraries
// it brings. It is loaded lazily: the module's own references are bound at
// once (it is linked so), those of the libraries it brings only when used.
// The module is looked for beside the program (as in the build folder),
// then where it is installed beside it: ../libexec/jotprint from the
// program's folder.

#include "platform/posix/devices.h"

#include "paper/paper.h"
#include "paper/utf8_text.h"
#include "platform/posix/pdf_module.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#ifndef JOTPRINT_VERSION
#define JOTPRINT_VERSION "unknown"
#endif

namespace jot::posix {

namespace {

constexpr const char* MODULE = "jotprint-pdf.so";

// Load the PDF module, beside the program or where it is installed; nullptr
// with the failure set when neither loads.
void* load_pdf_module(Failure& failure)
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    char* slash = strrchr(path, '/'); // neither touches errno
    if (slash == nullptr)
        return failure.set("cannot make a PDF: cannot find the program's folder: %s",
                           strerror(n < 0 ? errno : ENOENT)),
               nullptr;
    *slash = '\0';
    static constexpr const char* PLACES[] = {"", "/../libexec/jotprint"};
    for (const char* place : PLACES) {
        char module_path[PATH_MAX + 32];
        if (snprintf(module_path, sizeof module_path, "%s%s/%s", path, place, MODULE) >=
                int(sizeof module_path) ||
            (access(module_path, F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)))
            continue;
        if (void* module = dlopen(module_path, RTLD_LAZY | RTLD_LOCAL); module != nullptr)
            return module;
        // The module is there, so a file not found is a library it needs,
        // and only then is cairo asked after.
        const char* error = dlerror();
        const char* missing = strerror(ENOENT);
        size_t length = strlen(error), missing_length = strlen(missing);
        bool library_missing =
            length > missing_length && strcmp(error + length - missing_length, missing) == 0;
        char shown[1024];
        shown_name(error, shown, sizeof shown);
        return failure.set("cannot make a PDF: %s%s", shown,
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

// Make the PDF through the module.
bool render_pdf(const uint8_t* report, size_t n, const char* title, const char* paper,
                ByteBuffer& out, Failure& failure)
{
    void* module = load_pdf_module(failure);
    if (module == nullptr)
        return false;
    auto render = reinterpret_cast<JotprintRenderPdf>(dlsym(module, "jotprint_render_pdf"));
    if (render == nullptr) {
        char shown[1024];
        shown_name(dlerror(), shown, sizeof shown);
        return failure.set("cannot make a PDF: %s", shown);
    }
    JotprintPdfJob job{report, n, title, "jotprint " JOTPRINT_VERSION, paper, add_to, &out, {}};
    bool made = render(&job); // the module stays loaded, with its libraries, to the end
    if (out.out_of_memory())
        return failure.set("cannot make a PDF: cannot hold it: %s", strerror(ENOMEM));
    if (!made)
        return failure.set("cannot make a PDF: %s", job.failure);
    return true;
}

} // namespace

const ByteBuffer* shown_by(Device device, const ByteBuffer& report, const char* title,
                           const char* paper, ByteBuffer& out, Failure& failure)
{
    switch (device) {
    case Device::unset:
    case Device::raw:
        return &report;
    case Device::utf8: {
        Utf8Text text(out);
        Paper sheets(text);
        sheets.feed(report.bytes(), report.size());
        sheets.finish();
        break;
    }
    case Device::pdf:
        if (!render_pdf(report.bytes(), report.size(), title, paper, out, failure))
            return nullptr;
        break;
    }
    if (out.out_of_memory())
        return failure.set("cannot hold the report: %s", strerror(ENOMEM)), nullptr;
    return &out;
}

} // namespace jot::posix
