// Finding and loading jotprint's modules.
//
// A module is looked for beside the program (as in the build folder), then
// where it is installed beside it: ../libexec/jotprint from the program's
// folder. It is loaded lazily: its own references are bound at once (it is
// linked so), those of the libraries it brings only when used.

#include "platform/posix/module_loader.h"

#include "devices/module_version.h"
#include "jotprint_version.h"
#include "platform/posix/failure.h"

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

// The places a module is looked for, from the program's folder.
constexpr const char* PLACES[] = {"", "/../libexec/jotprint"};

// The path of the module file in place k of PLACES; false when it has none.
bool module_path(const char* file, size_t k, char (&path)[PATH_MAX + 64])
{
    char program[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    char* slash = strrchr(program, '/');
    if (slash == nullptr || k >= sizeof PLACES / sizeof PLACES[0])
        return false;
    *slash = '\0';
    return snprintf(path, sizeof path, "%s%s/%s", program, PLACES[k], file) < int(sizeof path);
}

// Tell whether a file is at path, or something that cannot be looked at
// (which the loader then names).
bool there(const char* path)
{
    return access(path, F_OK) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Tell whether the ELF file at path holds every byte its loaded segments
// say it does: a library cut short would be mapped past its end, and the
// program killed by SIGBUS where it is touched. One that is no ELF file at
// all passes, for dlopen to say what it is.
bool whole_library(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // dlopen says why it cannot be read
    struct stat status {};
    Elf64_Ehdr header{};
    bool whole = fstat(fd, &status) == 0;
    if (whole && pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) &&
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
    return whole;
}

} // namespace

bool module_installed(const char* file)
{
    char path[PATH_MAX + 64];
    for (size_t k = 0; module_path(file, k, path); ++k)
        if (there(path))
            return true;
    return false;
}

void* load_module(const char* file, const char* what, size_t shared_size, const char* library_hint,
                  Failure& failure)
{
    char path[PATH_MAX + 64];
    for (size_t k = 0; module_path(file, k, path); ++k) {
        if (!there(path))
            continue;
        if (!whole_library(path))
            return failure.set("%s is cut short", Shown(path).text()), nullptr;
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
        // The module is there, so a file not found is a library it needs,
        // and only then is that library asked after.
        const char* error = dlerror();
        const char* missing = strerror(ENOENT);
        size_t length = strlen(error), missing_length = strlen(missing);
        bool library_missing =
            length > missing_length && strcmp(error + length - missing_length, missing) == 0;
        return failure.set("%s%s", Shown(error).text(), library_missing ? library_hint : ""),
               nullptr;
    }
    return failure.set("the %s module %s is not installed", what, file), nullptr;
}

} // namespace jot::posix
