// Finding and loading jotprint's modules.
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
// Both folders are known when the program is built. A module is handed to
// dlopen only as a regular file (opened without waiting, for a FIFO would
// wait for a writer for ever) that holds all its loaded segments, and used
// only when it says it is this jotprint's (module_version.h). It is loaded
// lazily: its own references are bound at once (it is linked so), those
// of the libraries it brings only when used.

#include "platform/posix/module_loader.h"

#include "devices/module_version.h"
#include "jotprint_version.h"
#include "platform/posix/failure.h"
#include "platform/posix/reads.h"

#include <dlfcn.h>
#if __has_include(<elf.h>)
#include <elf.h>
#endif
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Put in path the place of the module file for the program started as
// program; false when the path does not fit.
bool module_path(const char* file, const char* program, char (&path)[PATH_MAX])
{
    const char* folder = getenv("JOTPRINT_MODULE_DIR");
    if (folder == nullptr || *folder == '\0')
        folder = runs_from_build_folder(program) ? JOTPRINT_BUILD_DIR : JOTPRINT_MODULES;
    return snprintf(path, sizeof path, "%s/%s", folder, file) < int(sizeof path);
}

// Tell whether a file is at path, or something that cannot be looked at
// (which the loader then names).
bool there(const char* path)
{
    return access(path, F_OK) == 0 || (errno != ENOENT && errno != ENOTDIR);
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

// Tell whether the module at path may be handed to dlopen: a regular file,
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
        return failure.set("%s is not a regular file", Shown(path).text());
    if (!whole)
        return failure.set("%s is cut short", Shown(path).text());
    return true;
}

} // namespace

bool module_installed(const char* file, const char* program)
{
    char path[PATH_MAX];
    return module_path(file, program, path) && there(path);
}

void* load_module(const char* file, const char* program, const char* what, size_t shared_size,
                  const char* library_hint, Failure& failure)
{
    char path[PATH_MAX];
    if (!module_path(file, program, path) || !there(path))
        return failure.set("the %s module %s is not installed", what, file), nullptr;
    if (!loadable(path, failure))
        return nullptr;
    if (void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL); module != nullptr) {
        auto* made = static_cast<const JotprintModule*>(dlsym(module, "jotprint_module"));
        if (made != nullptr && strcmp(made->version, JOTPRINT_VERSION) == 0 &&
            made->shared_size == shared_size)
            return module;
        dlclose(module);
        return failure.set("%s is not the %s module of jotprint %s (install jotprint again)",
                           Shown(path).text(), what, JOTPRINT_VERSION),
               nullptr;
    }
    // The module is there, so a file not found is a library it needs, and
    // only then is that library asked after.
    const char* error = dlerror();
    const char* missing = strerror(ENOENT);
    size_t length = strlen(error), missing_length = strlen(missing);
    bool library_missing =
        length > missing_length && strcmp(error + length - missing_length, missing) == 0;
    return failure.set("%s%s", Shown(error).text(), library_missing ? library_hint : ""), nullptr;
}

} // namespace jot::posix
