// jotprint-cups.so: what CUPS says of a print queue, asked through libcups.
//
// The queue is the one named, or the default one exactly as lp chooses it
// (cupsGetNamedDest: LPDEST, then PRINTER unless it is "lp", then the
// user's and the system's lpoptions, then the server's default). Its kind
// is told by its make and model: "Local Raw Printer" for a raw queue, any
// other for one with a driver. A class is told by its members (member-names,
// each asked in turn): all raw, all with a driver, or a mix. Its paper is
// the first of: the media or PageSize the user's lpoptions give it, the
// queue's media-default (which CUPS takes from its driver's default
// PageSize, lpadmin -o PageSize=..., or an IPP printer's own default), and
// for a class its members' paper when they all have one. A paper is named
// as CUPS names its size (PWG, legacy or PPD names), and handed over as the
// self-describing PWG name of that size.
//
// Nothing here prompts: a server that asks for a password gets none.

#include "platform/posix/cups_module.h"

#include "jotprint_version.h"

#include <ctype.h>
#include <cups/cups.h>
#include <cups/pwg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr const char* RAW_MAKE_AND_MODEL = "Local Raw Printer";

// How long a look at the server may take, when the queue was not found.
constexpr int CONNECT_MS = 3000;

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

// The self-describing name of the first paper in a media value (one
// keyword or several: "A4", "iso_a4_210x297mm", "Letter,tray-1") whose
// size CUPS knows, into out; false when none has one.
bool paper_named(const char* media, char (&out)[sizeof JotprintQueue::media])
{
    char keywords[512];
    copy(keywords, sizeof keywords, media);
    char* rest = keywords;
    for (char* keyword = strsep(&rest, ","); keyword != nullptr; keyword = strsep(&rest, ",")) {
        pwg_media_t* size = size_named(keyword);
        if (size != nullptr && size->pwg != nullptr) {
            copy(out, sizeof out, size->pwg);
            return true;
        }
    }
    return false;
}

// The queue's own default paper, as the user's options or the queue give
// it, into out; false when it has none.
bool queue_paper(cups_dest_t* dest, char (&out)[sizeof JotprintQueue::media])
{
    static constexpr const char* OPTIONS[] = {"media", "PageSize"};
    for (const char* option : OPTIONS)
        if (const char* media = cupsGetOption(option, dest->num_options, dest->options))
            if (paper_named(media, out))
                return true;
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info == nullptr)
        return false;
    ipp_attribute_t* media = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media");
    const char* name = media != nullptr ? ippGetString(media, 0, nullptr) : nullptr;
    bool found = name != nullptr && paper_named(name, out);
    cupsFreeDestInfo(info);
    return found;
}

// The kind of a printer (not a class) by its make and model.
JotprintQueueKind printer_kind(cups_dest_t* dest)
{
    const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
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

// The names of a class's members, as the server lists them; nullptr (with
// cupsLastError set) when it cannot be asked. The answer is the caller's to
// delete.
ipp_t* members_of(cups_dest_t* dest)
{
    const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    char made[1024];
    if (uri == nullptr) {
        httpAssembleURIf(HTTP_URI_CODING_ALL, made, sizeof made, "ipp", nullptr, "localhost",
                         ippPort(), "/classes/%s", dest->name);
        uri = made;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "member-names");
    return cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
}

// The kind of a class by its members into queue, and where the class has
// no paper of its own, theirs when they all have the same; why it is
// unknown when a member cannot be told.
void class_kind(cups_dest_t* dest, JotprintQueue* queue)
{
    ipp_t* answer = members_of(dest);
    ipp_attribute_t* names = ippFindAttribute(answer, "member-names", IPP_TAG_NAME);
    int count = names != nullptr ? ippGetCount(names) : 0;
    bool raw = false, driven = false, unknown = count == 0;
    bool take_paper = queue->media[0] == '\0', same_paper = true;
    char shared[sizeof queue->media] = "";
    for (int k = 0; k < count; ++k) {
        cups_dest_t* member =
            cupsGetNamedDest(CUPS_HTTP_DEFAULT, ippGetString(names, k, nullptr), nullptr);
        JotprintQueueKind kind = member != nullptr ? printer_kind(member) : JOTPRINT_QUEUE_UNKNOWN;
        raw |= kind == JOTPRINT_QUEUE_RAW;
        driven |= kind == JOTPRINT_QUEUE_DRIVEN;
        unknown |= kind == JOTPRINT_QUEUE_UNKNOWN;
        char paper[sizeof queue->media] = "";
        if (take_paper && same_paper) {
            same_paper = member != nullptr && queue_paper(member, paper) &&
                         (k == 0 || strcmp(paper, shared) == 0);
            copy(shared, sizeof shared, paper);
        }
        cupsFreeDests(member != nullptr ? 1 : 0, member);
    }
    ippDelete(answer);
    if (take_paper && same_paper)
        copy(queue->media, sizeof queue->media, shared);
    if (unknown) {
        queue->kind = JOTPRINT_QUEUE_UNKNOWN;
        copy(queue->why, sizeof queue->why, "CUPS does not say what every queue of the class is");
    } else {
        queue->kind = raw && driven ? JOTPRINT_QUEUE_MIXED
                      : raw         ? JOTPRINT_QUEUE_RAW
                                    : JOTPRINT_QUEUE_DRIVEN;
    }
}

// Say why the queue (the default one when named is false) was not found:
// no server to ask, or none of that name.
void not_found(bool named, JotprintQueue* queue)
{
    // libcups says a queue does not exist when it could not ask, so the
    // server is looked at.
    char said[256];
    copy(said, sizeof said, cupsLastErrorString());
    ipp_status_t status = cupsLastError();
    http_t* server = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                  CONNECT_MS, nullptr);
    if (server == nullptr) // libcups keeps no reason but "Host is down"
        snprintf(queue->why, sizeof queue->why, "no CUPS server answers at %s", cupsServer());
    else if (status == IPP_STATUS_ERROR_NOT_FOUND)
        copy(queue->why, sizeof queue->why,
             named ? "CUPS has no queue of that name" : "CUPS has no default queue");
    else
        snprintf(queue->why, sizeof queue->why, "CUPS says: %s", said);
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
        if ((instance = strchr(wanted, '/')) != nullptr)
            *instance++ = '\0';
    }
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, name != nullptr ? wanted : nullptr, instance);
    if (dest == nullptr) {
        not_found(name != nullptr, queue);
        return;
    }
    if (dest->instance != nullptr)
        snprintf(queue->name, sizeof queue->name, "%s/%s", dest->name, dest->instance);
    else
        copy(queue->name, sizeof queue->name, dest->name);
    if (!queue_paper(dest, queue->media))
        queue->media[0] = '\0';
    if (is_class(dest)) {
        class_kind(dest, queue);
    } else {
        queue->kind = printer_kind(dest);
        if (queue->kind == JOTPRINT_QUEUE_UNKNOWN)
            copy(queue->why, sizeof queue->why, "CUPS does not say what kind of queue it is");
    }
    cupsFreeDests(1, dest);
}
