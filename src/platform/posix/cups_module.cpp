// jotprint-cups.so: what CUPS says of a print queue, asked through libcups.
//
// The queue is the one named, NAME/INSTANCE split at the last '/' as lp -d
// splits it, or the default one exactly as lp chooses it (cupsGetNamedDest:
// LPDEST, then PRINTER unless it is "lp", then the user's and the system's
// lpoptions, then the server's default). Its kind is told by its make and
// model: "Local Raw Printer" for a raw queue, any other for one with a
// driver. A class is told by its members, each asked of the server itself
// (member-names, then each member's make and model and default paper), so
// that what the user's lpoptions say of a member, which lp never sends with
// a job, counts for nothing: all raw, all with a driver, or a mix.
//
// Its paper is the one CUPS prints a job of lp's options on: the PageSize
// those options give (the user's lpoptions over the queue's own defaults),
// else their media, else the queue's default paper (media-default, which
// CUPS takes from its driver's default PageSize, lpadmin -o PageSize=...,
// or an IPP printer's own default). A queue that lists its papers prints a
// paper it does not have on its default, as CUPS does. A class with no
// paper of its own takes its members' default when they all have the same.
// A paper is named as CUPS names its size (PWG, legacy or PPD names, and
// the names a queue's papers have in its PPD, such as A4.Fullbleed), and
// handed over as the self-describing PWG name of that size.
//
// A queue that is not found is asked after again, on a connection of the
// module's own, to say why: no server answers, the server hangs up, CUPS
// has no such queue (and for the default one, what names it), or what CUPS
// said.
//
// Nothing here prompts: a server that asks for a password gets none.

#include "platform/posix/cups_module.h"

#include "jotprint_version.h"

#include <ctype.h>
#include <cups/cups.h>
#include <cups/pwg.h>
#include <pwd.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr const char* RAW_MAKE_AND_MODEL = "Local Raw Printer";

// How long a look at the server may take, when the queue was not found.
constexpr int CONNECT_MS = 3000;

// Where CUPS keeps the system's client files when CUPS_SERVERROOT does not
// say, as libcups is built on Debian.
constexpr const char* SERVER_ROOT = "/etc/cups";

// A paper, as a self-describing media name.
using Paper = char[sizeof JotprintQueue::media];

// Give no password: a question about a queue never prompts.
const char* no_password(const char*, http_t*, const char*, const char*, void*)
{
    return nullptr;
}

// Copy text into a field of n bytes, cut if longer.
void copy(char* field, size_t n, const char* text)
{
    snprintf(field, n, "%s", text);
}

// Say why the queue is not known, as printf would format it, cut at the
// room the answer has for it.
void say_why(JotprintQueue* queue, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say_why(JotprintQueue* queue, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(queue->why, sizeof queue->why, format, arguments);
    va_end(arguments);
}

// The size CUPS gives a media keyword: a PWG name (iso_a4_210x297mm), a
// legacy one (iso-a4) or a PPD one (A4, Custom.4x6in), which CUPS takes in
// any case (a4, LEGAL); nullptr when it is none of them.
pwg_media_t* size_named(const char* keyword)
{
    if (pwg_media_t* size = pwgMediaForPWG(keyword))
        return size;
    if (pwg_media_t* size = pwgMediaForLegacy(keyword))
        return size;
    if (pwg_media_t* size = pwgMediaForPPD(keyword))
        return size;
    char capitalised[128];
    copy(capitalised, sizeof capitalised, keyword);
    for (char* c = capitalised; *c != '\0'; ++c)
        *c = char(c == capitalised ? toupper(uint8_t(*c)) : tolower(uint8_t(*c)));
    return pwgMediaForPPD(capitalised);
}

// Tell whether a name and the n bytes of another are one by their letters
// and digits, in any case: as CUPS names a PPD's paper that has no standard
// name (A4.Fullbleed becomes a-4-fullbleed).
bool same_letters(const char* name, const char* other, size_t n)
{
    const char* end = other + n;
    for (;;) {
        while (*name != '\0' && !isalnum(uint8_t(*name)))
            ++name;
        while (other < end && !isalnum(uint8_t(*other)))
            ++other;
        if (*name == '\0' || other == end)
            return *name == '\0' && other == end;
        if (tolower(uint8_t(*name++)) != tolower(uint8_t(*other++)))
            return false;
    }
}

// The paper of the queue's own list (listed, its media-supported) that a
// media keyword names, into out: the one CUPS takes for the keyword's size
// (cupsGetDestMediaByName: by size, within CUPS's tolerance, at the size
// the queue gives it), or where the keyword names no size CUPS knows, the
// one named after it in the PPD; false when the queue has none.
bool listed_paper(cups_dest_t* dest, cups_dinfo_t* info, ipp_attribute_t* listed,
                  const char* keyword, Paper& out)
{
    if (pwg_media_t* size = size_named(keyword)) {
        Paper asked; // libcups reuses the storage of a size it made up
        copy(asked, sizeof asked, size->pwg);
        cups_size_t had{};
        if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, asked, CUPS_MEDIA_FLAGS_DEFAULT,
                                    &had) ||
            pwgMediaForPWG(had.media) == nullptr)
            return false;
        copy(out, sizeof out, had.media);
        return true;
    }
    for (int k = 0; k < ippGetCount(listed); ++k) {
        const char* name = ippGetString(listed, k, nullptr);
        const char* first = name != nullptr ? strchr(name, '_') : nullptr;
        const char* last = name != nullptr ? strrchr(name, '_') : nullptr;
        if (first != nullptr && last > first &&
            same_letters(keyword, first + 1, size_t(last - first - 1)) &&
            pwgMediaForPWG(name) != nullptr) {
            copy(out, sizeof out, name);
            return true;
        }
    }
    return false;
}

// The self-describing name of the first paper in a media value (one
// keyword or several: "A4", "iso_a4_210x297mm", "Letter,tray-1") into out:
// among the queue's own papers where it lists them (listed, with its
// info), else any whose size CUPS knows; false when there is none.
bool paper_named(const char* media, cups_dest_t* dest, cups_dinfo_t* info, ipp_attribute_t* listed,
                 Paper& out)
{
    char keywords[512];
    copy(keywords, sizeof keywords, media);
    char* rest = keywords;
    for (char* keyword = strsep(&rest, ","); keyword != nullptr; keyword = strsep(&rest, ",")) {
        if (listed != nullptr) {
            if (listed_paper(dest, info, listed, keyword, out))
                return true;
            continue;
        }
        pwg_media_t* size = size_named(keyword);
        if (size != nullptr && size->pwg != nullptr) {
            copy(out, sizeof out, size->pwg);
            return true;
        }
    }
    return false;
}

// The paper CUPS prints the queue's jobs on, as the options lp sends give
// it (the user's lpoptions over the queue's defaults), into out; false when
// neither they nor the queue name one.
bool queue_paper(cups_dest_t* dest, cups_dinfo_t* info, Paper& out)
{
    ipp_attribute_t* listed =
        info != nullptr ? cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media") : nullptr;
    // libcups makes its table of the queue's papers when it is first used,
    // over the size it was asked for where that is one it made up (as for
    // a PPD's own name): it is made first.
    if (listed != nullptr)
        cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    // CUPS takes PageSize before media, and where it lists its papers,
    // prints one it does not have on its default.
    static const char* const OPTIONS[] = {"PageSize", "media"};
    for (const char* option : OPTIONS) {
        const char* value = cupsGetOption(option, dest->num_options, dest->options);
        if (value == nullptr)
            continue;
        if (paper_named(value, dest, info, listed, out))
            return true;
        if (listed != nullptr)
            break;
    }
    ipp_attribute_t* media =
        info != nullptr ? cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media") : nullptr;
    const char* name = media != nullptr ? ippGetString(media, 0, nullptr) : nullptr;
    return name != nullptr && paper_named(name, dest, info, nullptr, out);
}

// The kind of queue a make and model tells; unknown for none.
JotprintQueueKind kind_of(const char* model)
{
    if (model == nullptr)
        return JOTPRINT_QUEUE_UNKNOWN;
    return strcmp(model, RAW_MAKE_AND_MODEL) == 0 ? JOTPRINT_QUEUE_RAW : JOTPRINT_QUEUE_DRIVEN;
}

// Tell whether the destination is a class.
bool is_class(cups_dest_t* dest)
{
    const char* type = cupsGetOption("printer-type", dest->num_options, dest->options);
    return type != nullptr && (strtoul(type, nullptr, 10) & CUPS_PRINTER_CLASS) != 0;
}

// Ask the server itself (through http) for the attributes named of its
// queue called name; its answer, which the caller deletes, or nullptr
// (with cupsLastError set) when it gives none.
ipp_t* ask_server(http_t* http, const char* name, const char* const* attributes, int count)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", name);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count,
                  nullptr, attributes);
    return cupsDoRequest(http, request, "/");
}

// The text of an attribute of an answer; nullptr when it has none.
const char* text_of(ipp_t* answer, const char* attribute)
{
    ipp_attribute_t* found = ippFindAttribute(answer, attribute, IPP_TAG_ZERO);
    return found != nullptr ? ippGetString(found, 0, nullptr) : nullptr;
}

// The kind of one queue of a class as the server has it, and its default
// paper into paper ("" for none); unknown with why set when it cannot be told.
JotprintQueueKind member_kind(const char* member, Paper& paper, JotprintQueue* queue)
{
    static const char* const ASKED[] = {"printer-make-and-model", "media-default"};
    ipp_t* answer = ask_server(CUPS_HTTP_DEFAULT, member, ASKED, 2);
    ipp_status_t status = answer != nullptr ? ippGetStatusCode(answer) : cupsLastError();
    JotprintQueueKind kind = kind_of(text_of(answer, "printer-make-and-model"));
    const char* media = text_of(answer, "media-default");
    if (media == nullptr || !paper_named(media, nullptr, nullptr, nullptr, paper))
        paper[0] = '\0';
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        say_why(queue, "CUPS has no queue %s, which the class lists", member);
    else if (kind == JOTPRINT_QUEUE_UNKNOWN)
        say_why(queue, "CUPS does not say what the class's queue %s is", member);
    ippDelete(answer);
    return kind;
}

// The kind of a class by its members into queue, and where the class has
// no paper of its own, theirs when they all have the same; why it is
// unknown when it holds none, or a member cannot be told.
void class_kind(cups_dest_t* dest, JotprintQueue* queue)
{
    static const char* const ASKED[] = {"member-names"};
    ipp_t* answer = ask_server(CUPS_HTTP_DEFAULT, dest->name, ASKED, 1);
    ipp_attribute_t* names = ippFindAttribute(answer, "member-names", IPP_TAG_NAME);
    int count = names != nullptr ? ippGetCount(names) : 0;
    if (answer == nullptr || ippGetStatusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE)
        say_why(queue, "CUPS does not say what the class holds: %s", cupsLastErrorString());
    else if (count == 0)
        copy(queue->why, sizeof queue->why, "the class holds no queue");
    bool raw = false, driven = false, unknown = count == 0;
    bool take_paper = queue->media[0] == '\0', same_paper = true;
    Paper shared = "";
    for (int k = 0; k < count && !unknown; ++k) {
        Paper paper;
        JotprintQueueKind kind = member_kind(ippGetString(names, k, nullptr), paper, queue);
        raw |= kind == JOTPRINT_QUEUE_RAW;
        driven |= kind == JOTPRINT_QUEUE_DRIVEN;
        unknown |= kind == JOTPRINT_QUEUE_UNKNOWN;
        same_paper &= k == 0 || strcmp(paper, shared) == 0;
        copy(shared, sizeof shared, paper);
    }
    ippDelete(answer);
    if (take_paper && same_paper && !unknown)
        copy(queue->media, sizeof queue->media, shared);
    if (unknown)
        queue->kind = JOTPRINT_QUEUE_UNKNOWN;
    else
        queue->kind = raw && driven ? JOTPRINT_QUEUE_MIXED
                      : raw         ? JOTPRINT_QUEUE_RAW
                                    : JOTPRINT_QUEUE_DRIVEN;
}

// The queue the Default line of an lpoptions file names (the first, as
// libcups reads it), into name; false when the file names none.
bool default_in(const char* path, char (&name)[sizeof JotprintQueue::name])
{
    cups_file_t* file = cupsFileOpen(path, "r");
    if (file == nullptr)
        return false;
    char line[8192];
    char* value = nullptr;
    int number = 0;
    bool found = false;
    while (!found && cupsFileGetConf(file, line, sizeof line, &value, &number) != nullptr) {
        if (strcasecmp(line, "default") == 0 && value != nullptr) {
            value[strcspn(value, " \t")] = '\0';
            copy(name, sizeof name, value);
            found = name[0] != '\0';
        }
    }
    cupsFileClose(file);
    return found;
}

// What names the default queue, as cupsGetNamedDest looks (LPDEST, PRINTER
// unless it is "lp", the user's lpoptions, the system's), into by (the
// variable, or the file's path) and the queue it names into name; false
// when none does, and the server's own default is the one.
bool default_named(char (&by)[1024], char (&name)[sizeof JotprintQueue::name])
{
    const char* variable = "LPDEST";
    const char* set = getenv(variable);
    if (set == nullptr) {
        variable = "PRINTER";
        set = getenv(variable);
        if (set != nullptr && strcmp(set, "lp") == 0)
            set = nullptr;
    }
    if (set != nullptr) {
        copy(by, sizeof by, variable);
        copy(name, sizeof name, set);
        return true;
    }
    const char* home = getenv("HOME");
    if (home == nullptr) {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home != nullptr) {
        snprintf(by, sizeof by, "%s/.cups/lpoptions", home);
        if (default_in(by, name))
            return true;
    }
    const char* root = getenv("CUPS_SERVERROOT");
    snprintf(by, sizeof by, "%s/lpoptions", root != nullptr ? root : SERVER_ROOT);
    return default_in(by, name);
}

// The server libcups asks, as messages name it: its socket's path, or its
// host and port.
void server_named(char* out, size_t n)
{
    const char* server = cupsServer();
    if (server[0] == '/')
        copy(out, n, server);
    else
        snprintf(out, n, strchr(server, ':') != nullptr ? "[%s]:%d" : "%s:%d", server, ippPort());
}

// Say why the queue named (the default one for nullptr) was not found: no
// server answers, the server hangs up, CUPS has no queue of that name (and
// what named it, for the default), or what CUPS said.
void not_found(const char* name, JotprintQueue* queue)
{
    char said[256];
    copy(said, sizeof said, cupsLastErrorString());
    char by[1024] = "", named[sizeof queue->name] = "";
    bool by_default = name == nullptr && default_named(by, named);
    char asked[sizeof queue->name]; // the queue's name, as the server knows it
    copy(asked, sizeof asked, name != nullptr ? name : named);
    if (by_default)
        asked[strcspn(asked, "/")] = '\0'; // libcups takes the default's instance at the first
    char server_name[300];
    server_named(server_name, sizeof server_name);

    // libcups says a queue does not exist when it could not ask, so the
    // server is asked again.
    http_t* server = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  CONNECT_MS, nullptr);
    if (server == nullptr) { // libcups keeps no reason but "Host is down"
        say_why(queue, "no CUPS server answers at %s", server_name);
        return;
    }
    bool servers_default = name == nullptr && !by_default;
    ipp_status_t status = IPP_STATUS_ERROR_NOT_FOUND; // of a queue of no name, which none has
    bool hung_up = false;
    if (servers_default || asked[0] != '\0') {
        static const char* const ASKED[] = {"printer-name"};
        ipp_t* answer = servers_default
                            ? cupsDoRequest(server, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/")
                            : ask_server(server, asked, ASKED, 1);
        status = answer != nullptr ? ippGetStatusCode(answer) : cupsLastError();
        hung_up = answer == nullptr && httpGetStatus(server) == HTTP_STATUS_ERROR;
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
            copy(said, sizeof said, cupsLastErrorString());
        ippDelete(answer);
    }
    if (hung_up)
        say_why(queue, "the CUPS server at %s hangs up without answering", server_name);
    else if (status != IPP_STATUS_ERROR_NOT_FOUND)
        say_why(queue, "CUPS says: %s", said);
    else if (name != nullptr)
        copy(queue->why, sizeof queue->why, "CUPS has no queue of that name");
    else if (by_default)
        say_why(queue, "%s names %s, but CUPS has no queue of that name", by,
                named[0] != '\0' ? named : "\"\"");
    else
        copy(queue->why, sizeof queue->why, "CUPS has no default queue");
    httpClose(server);
}

} // namespace

extern "C" const JotprintModule jotprint_module = {JOTPRINT_VERSION, sizeof(JotprintQueue)};

extern "C" void jotprint_ask_queue(const char* name, JotprintQueue* queue)
{
    *queue = JotprintQueue{};
    cupsSetPasswordCB2(no_password, nullptr);
    char wanted[sizeof queue->name];
    char* instance = nullptr;
    if (name != nullptr) {
        copy(wanted, sizeof wanted, name);
        if ((instance = strrchr(wanted, '/')) != nullptr)
            *instance++ = '\0';
    }
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name != nullptr ? wanted : nullptr, instance);
    if (dest == nullptr) {
        not_found(name != nullptr ? wanted : nullptr, queue);
        return;
    }
    // The default queue's instance is taken from LPDEST or lpoptions at its
    // first '/', which lp -d would take at its last: such a queue is left
    // to lp to find again, as the default.
    if (dest->instance == nullptr)
        copy(queue->name, sizeof queue->name, dest->name);
    else if (strchr(dest->instance, '/') == nullptr)
        snprintf(queue->name, sizeof queue->name, "%s/%s", dest->name, dest->instance);
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!queue_paper(dest, info, queue->media))
        queue->media[0] = '\0';
    cupsFreeDestInfo(info);
    if (is_class(dest)) {
        class_kind(dest, queue);
    } else {
        queue->kind =
            kind_of(cupsGetOption("printer-make-and-model", dest->num_options, dest->options));
        if (queue->kind == JOTPRINT_QUEUE_UNKNOWN)
            copy(queue->why, sizeof queue->why, "CUPS does not say what kind of queue it is");
    }
    cupsFreeDests(1, dest);
}
