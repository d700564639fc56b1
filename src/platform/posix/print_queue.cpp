// Asking CUPS about a print queue.
//
// lpoptions [-p QUEUE] prints the queue's options on one line, each as
// NAME=VALUE (or NAME alone), a VALUE that holds blanks in quotes, a
// backslash standing before a character taken as it is:
//
//   copies=1 device-uri=ipp://... printer-make-and-model='Local Raw Printer' media=iso_a4_210x297mm
//
// Two are read: printer-make-and-model, which tells a raw queue, and
// media, its default paper when one is set. lpoptions is started without
// a shell, with standard input and error on /dev/null; whatever goes
// wrong (no lpoptions, no server, no such queue) leaves the queue unknown.

#include "platform/posix/print_queue.h"

#include "platform/posix/descriptors.h"
#include "platform/posix/reads.h"
#include "platform/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jot::posix {

namespace {

constexpr const char* RAW_MAKE_AND_MODEL = "Local Raw Printer";

// More than any queue's options take.
constexpr size_t ANSWER_ROOM = 64 * 1024;

// Run lpoptions and read what it prints into answer (room bytes); the
// bytes read, or -1 when it could not be run or did not end well.
ssize_t run_lpoptions(const char* queue, char* answer, size_t room)
{
    int ends[2];
    if (!make_pipe(ends))
        return -1;
    const char* argv[] = {"lpoptions", queue != nullptr ? "-p" : nullptr, queue, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = start_child("lpoptions", argv, actions);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ssize_t got = pid > 0 ? read_all(ends[0], answer, room) : 0;
    close(ends[0]); // a longer answer is cut here, and lpoptions told so by its pipe
    int status = 0;
    bool ended_well = false;
    if (pid > 0)
        ended_well = reap(pid, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ended_well ? got : -1;
}

// Read the next option of the answer from at (up to end) into name and
// value (each room bytes, cut if longer); false when there is none.
bool next_option(const char*& at, const char* end, char* name, char* value, size_t room)
{
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n'))
        ++at;
    if (at == end)
        return false;
    size_t n = 0;
    while (at < end && *at != '=' && *at != ' ' && *at != '\n') {
        if (n + 1 < room)
            name[n++] = *at;
        ++at;
    }
    name[n] = '\0';
    n = 0;
    if (at < end && *at == '=') {
        char quote = '\0';
        for (++at; at < end; ++at) {
            char c = *at;
            if (quote == '\0' && (c == ' ' || c == '\t' || c == '\n'))
                break;
            if (c == quote) {
                quote = '\0';
                continue;
            }
            if (quote == '\0' && (c == '\'' || c == '"')) {
                quote = c;
                continue;
            }
            if (c == '\\' && at + 1 < end)
                c = *++at;
            if (n + 1 < room)
                value[n++] = c;
        }
    }
    value[n] = '\0';
    return true;
}

} // namespace

PrintQueue ask_cups(const char* queue)
{
    // lp's own choice of the default: LPDEST, then PRINTER, then the user's
    // and the server's, which lpoptions knows.
    static constexpr const char* DEFAULTS[] = {"LPDEST", "PRINTER"};
    for (const char* variable : DEFAULTS) {
        const char* named = getenv(variable);
        if (queue == nullptr && named != nullptr && *named != '\0')
            queue = named;
    }
    PrintQueue found;
    char answer[ANSWER_ROOM];
    ssize_t got = run_lpoptions(queue, answer, sizeof answer);
    if (got <= 0)
        return found;
    const char* at = answer;
    const char* end = answer + got;
    char name[128];
    char value[sizeof found.media];
    while (next_option(at, end, name, value, sizeof value)) {
        if (strcmp(name, "printer-make-and-model") == 0) {
            found.kind = strcmp(value, RAW_MAKE_AND_MODEL) == 0 ? PrintQueue::Kind::raw
                                                                : PrintQueue::Kind::driven;
        } else if (strcmp(name, "media") == 0) {
            memcpy(found.media, value, sizeof found.media);
        }
    }
    return found;
}

} // namespace jot::posix
