// The pdf device on the host: its module, loaded when a PDF is made.
//
// The module, jotprint-pdf.so, holds everything that needs cairo,
// FreeType, fontconfig and libpaper, so that the runs of the other devices
// never load them; it is found and loaded as module_loader.h says.

#include "platform/posix/pdf_loader.h"

#include "devices/pdf_module.h"
#include "jotprint_version.h"
#include "platform/posix/module_loader.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>

namespace jot::posix {

namespace {

constexpr const char* MODULE = "jotprint-pdf.so";

static_assert(sizeof(PaperName) == sizeof JotprintPdfJob::paper, "the module names the paper");

// Load the PDF module of the program started as program; nullptr with the
// failure set when it does not load.
void* load_pdf_module(const char* program, Failure& failure)
{
    Failure why;
    void* module =
        load_module(MODULE, program, "PDF", sizeof(JotprintPdfJob), " (is cairo installed?)", why);
    if (module == nullptr)
        failure.set("cannot make a PDF: %s", why.text());
    return module;
}

// Add a part of the PDF to the buffer.
bool add_to(void* context, const uint8_t* bytes, size_t n)
{
    auto* out = static_cast<ByteBuffer*>(context);
    out->write(bytes, n);
    return !out->out_of_memory();
}

} // namespace

bool render_pdf(const char* program, const uint8_t* report, size_t n, const CodePage& code_page,
                const char* title, const char* paper_size, const char* queue_media, ByteBuffer& out,
                PaperName& paper, Failure& failure)
{
    void* module = load_pdf_module(program, failure);
    if (module == nullptr)
        return false;
    auto render = reinterpret_cast<JotprintRenderPdf>(dlsym(module, "jotprint_render_pdf"));
    if (render == nullptr)
        return failure.set("cannot make a PDF: %s", Shown(dlerror()).text());
    JotprintPdfJob job{report,
                       n,
                       title,
                       "jotprint " JOTPRINT_VERSION,
                       code_page.number,
                       paper_size,
                       queue_media,
                       add_to,
                       &out,
                       {},
                       {}};
    bool made = render(&job); // the module stays loaded, with its libraries, to the end
    if (out.out_of_memory())
        return failure.set("cannot make a PDF: cannot hold it: %s", strerror(ENOMEM));
    if (!made)
        return failure.set("cannot make a PDF: %s", job.failure);
    memcpy(paper, job.paper, sizeof paper);
    paper[sizeof paper - 1] = '\0';
    return true;
}

bool pdf_device_loads(const char* program, Failure& failure)
{
    // It stays loaded, for the PDF to come.
    return module_installed(MODULE, program) && load_pdf_module(program, failure) != nullptr;
}

} // namespace jot::posix
