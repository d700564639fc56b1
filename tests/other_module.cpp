// A PDF module of another jotprint, for the tests to hand the program: it
// says it was made by the version JOTPRINT_OTHER_VERSION names, or, where
// none is named, says nothing of itself, as a module from before modules
// said so. Its drawing is never to be called: it fails, saying so.

#include "devices/pdf_module.h"

#include <stdio.h>

#ifdef JOTPRINT_OTHER_VERSION
extern "C" const JotprintModule jotprint_module = {JOTPRINT_OTHER_VERSION, sizeof(JotprintPdfJob)};
#endif

extern "C" bool jotprint_render_pdf(JotprintPdfJob* job)
{
    snprintf(job->failure, sizeof job->failure, "a module of another jotprint was called");
    return false;
}
