// Where the host finds its modules.
//
// A module is looked for in one folder:
//
//   - the one JOTPRINT_MODULE_DIR names, where it is set, so that a test can
//     hand the program modules of its own (none, one cut short, a FIFO);
//   - else the build folder, where the program runs from there, so that a
//     build runs as it is, its modules beside it. No POSIX call tells a
//     program where it was started from; argv[0] does, where it holds a
//     slash, and is taken at its word only when it names the very program
//     built there;
//   - else where jotprint installs its modules (PREFIX/libexec/jotprint, as
//     the build was configured).
//
// Both folders are known when the program is built.

#include "platform/posix/modules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#if !defined(JOTPRINT_MODULES) || !defined(JOTPRINT_BUILD_DIR)
#error "JOTPRINT_MODULES and JOTPRINT_BUILD_DIR name the folders of the modules"
#endif

namespace jot::posix {

namespace {

// Tell whether program, as the program was started, is the one in its
// build folder.
bool runs_from_build_folder(const char* program)
{
    struct stat started {};
    struct stat built {};
    return program != nullptr && strchr(program, '/') != nullptr && stat(program, &started) == 0 &&
           stat(JOTPRINT_BUILD_DIR "/jotprint", &built) == 0 && started.st_dev == built.st_dev &&
           started.st_ino == built.st_ino;
}

} // namespace

bool module_path(const char* file, const char* program, char (&path)[PATH_MAX])
{
    const char* folder = getenv("JOTPRINT_MODULE_DIR");
    if (folder == nullptr || *folder == '\0')
        folder = runs_from_build_folder(program) ? JOTPRINT_BUILD_DIR : JOTPRINT_MODULES;
    return snprintf(path, sizeof path, "%s/%s", folder, file) < int(sizeof path);
}

} // namespace jot::posix
