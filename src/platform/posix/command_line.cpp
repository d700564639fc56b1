// The command line:
//
//   jotprint [-hV] [-T DEVICE] [--code-page=N] [--paper=NAME]
//            [-o FILE | -P NAME] NOTEFILE [KIND]
//
// Options come before NOTEFILE, or after it as GNU tools take them after
// their operands: there an argument is an option only when it is one of
// OPTIONS (its letter after one '-', as -o or -Tpdf, or its word after
// "--", as --output=FILE), so that a KIND of "-t", "/t" or "-x" stays a
// KIND. Before NOTEFILE every argument that starts with '-' (but "-"
// alone) is an option, known or not. "--" ends the options: what follows
// is operands, whatever it looks like. The operands are NOTEFILE, KIND and
// any more, which are ignored. Each option is declared once, with its help
// text, in OPTIONS, and is known after NOTEFILE as before it. A device that
// shows the notes as data writes to standard output unless -o says
// otherwise, and never to a printer. The code page is --code-page's, else
// that of the environment's JOTPRINT_CODE_PAGE, else 437.

#include "platform/posix/command_line.h"

#include "platform/posix/failure.h"
#include "platform/posix/writes.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace jot::posix {

namespace {

enum class Name { device, code_page, paper, output, printer, help, version };

struct Option {
    Name name;
    char letter; // '\0' for an option with a long word only
    const char* word;
    const char* argument; // nullptr for a flag
    const char* text;
};

constexpr Option OPTIONS[] = {
    {Name::device, 'T', "device", "DEVICE", "show the report as DEVICE (the devices are below)"},
    {Name::code_page, '\0', "code-page", "N", "show the notes in code page N (437, 850, 866, ...)"},
    {Name::paper, '\0', "paper", "NAME", "put pdf pages on paper NAME (letter, a4, ...)"},
    {Name::output, 'o', "output", "FILE", "write the report to FILE (- for standard output)"},
    {Name::printer, 'P', "printer", "NAME", "print on the queue NAME, not the default printer"},
    {Name::help, 'h', "help", nullptr, "show this help and exit"},
    {Name::version, 'V', "version", nullptr, "show the version and exit"},
};

constexpr const char* USAGE = "usage: jotprint [-hV] [-T DEVICE] [--code-page=N] [--paper=NAME]\n"
                              "                [-o FILE | -P NAME] NOTEFILE [KIND]\n";

constexpr const char* ABOUT =
    "\n"
    "Print the notes of NOTEFILE as a sorted report of 66-line pages.\n"
    "\n"
    "KIND prints only the notes of one kind: L, M, S, T, V or Y, in either\n"
    "case and with or without a leading / or \\. Any other KIND, or none,\n"
    "prints every kind.\n"
    "\n"
    "Options may follow NOTEFILE and KIND too, as with GNU tools; there only\n"
    "jotprint's own are options, so a KIND such as -t stays a KIND. -- ends\n"
    "the options.\n"
    "\n"
    "Options:\n";

constexpr const char* AFTER =
    "\n"
    "Without -o the report goes to the default printer (or -P's) through\n"
    "lp(1): a raw queue gets the raw bytes, for the line printer behind it;\n"
    "a queue with a driver gets the pages as a PDF, on its own paper; one\n"
    "CUPS cannot tell of gets the raw bytes, with a warning.\n"
    "\n"
    "Devices:\n";

constexpr const char* AFTER_DATA =
    " are the notes as data:\n"
    "each note by its kind, reference, title and body. They are files for\n"
    "other programs, written to standard output without -o (the console then\n"
    "goes to standard error), never to a printer.\n"
    "\n"
    "Code pages: utf8, pdf and the notes as data show each byte as the code\n"
    "page of the PC that wrote the notes has it: --code-page's, else that of\n"
    "JOTPRINT_CODE_PAGE, else 437. The code pages are\n";

constexpr const char* LAST =
    "raw, and a raw queue, get the bytes as they are, whatever the code page.\n"
    "\n"
    "Exit status: 0 if the report was printed, 1 if the file holds no note\n"
    "of KIND, 2 on any other failure.\n";

// A list of count words, as "a, b and c"; word(k, room) gives the k-th,
// written into room if it must be.
struct Names {
    char text[512];
};
template <typename Word> Names listed(size_t count, Word word)
{
    Names names{};
    for (size_t k = 0; k < count; ++k) {
        char room[16];
        size_t used = strlen(names.text);
        snprintf(names.text + used, sizeof names.text - used, "%s%s",
                 k == 0           ? ""
                 : k + 1 == count ? " and "
                                  : ", ",
                 word(k, room));
    }
    return names;
}

// The names of the devices, as "raw, utf8, pdf, json, csv and markdown".
Names device_names()
{
    return listed(DEVICE_COUNT, [](size_t k, char(&)[16]) { return DEVICES[k].name; });
}

// The names of the devices that show the notes as data, as "json, csv and
// markdown".
Names data_device_names()
{
    const char* data[DEVICE_COUNT];
    size_t count = 0;
    for (const DeviceRow& row : DEVICES)
        if (row.shows == Shows::data)
            data[count++] = row.name;
    return listed(count, [&data](size_t k, char(&)[16]) { return data[k]; });
}

// The numbers of the code pages, as "437, 737, ... and 869".
Names code_page_names()
{
    return listed(code_pages().count, [](size_t k, char(&room)[16]) {
        snprintf(room, sizeof room, "%u", unsigned(code_pages().first[k].number));
        return room;
    });
}

// The code page text names; false with the failure set when it is none,
// said as from (the option, or the environment's variable).
bool take_code_page(const char* text, const char* from, Options& options, Failure& failure)
{
    options.code_page = code_page_numbered(text);
    if (options.code_page != nullptr)
        return true;
    if (*text == '\0')
        return failure.set("%s: no code page given (the code pages are %s)", from,
                           code_page_names().text);
    return failure.set("%s: unknown code page %s (the code pages are %s)", from, Shown(text).text(),
                       code_page_names().text);
}

// Find an option by its letter, or by its long word of length n.
const Option* find(char letter, const char* word, size_t n)
{
    for (const Option& option : OPTIONS) {
        if (letter != '\0' && option.letter == letter)
            return &option;
        if (word != nullptr && strlen(option.word) == n && strncmp(option.word, word, n) == 0)
            return &option;
    }
    return nullptr;
}

// Record one option and its argument; false when the argument is empty
// (a code page's says which it may be) or names nothing.
bool apply(const Option& option, const char* argument, Options& options, Failure& failure)
{
    if (argument != nullptr && *argument == '\0' && option.name != Name::code_page) {
        char name[16]; // -o, or --paper for an option with no letter
        if (option.letter != '\0')
            snprintf(name, sizeof name, "-%c", option.letter);
        else
            snprintf(name, sizeof name, "--%s", option.word);
        return failure.set("bad command line: option %s needs a %s, not an empty one", name,
                           option.argument);
    }
    switch (option.name) {
    case Name::device:
        options.device = device_named(argument);
        if (options.device == Device::unset)
            return failure.set("bad command line: unknown device %s (the devices are %s)",
                               Shown(argument).text(), device_names().text);
        break;
    case Name::code_page:
        return take_code_page(argument, "bad command line", options, failure);
    case Name::paper:
        options.paper_size = argument;
        break;
    case Name::output:
        options.output = argument;
        break;
    case Name::printer:
        options.queue = argument;
        break;
    case Name::help:
        options.help = true;
        break;
    case Name::version:
        options.version = true;
        break;
    }
    return true;
}

// Read one long option such as --output=FILE; false on error.
bool long_option(int argc, char** argv, int& i, Options& options, Failure& failure)
{
    const char* word = argv[i] + 2;
    const char* equals = strchr(word, '=');
    size_t n = equals != nullptr ? size_t(equals - word) : strlen(word);
    const char* argument = equals != nullptr ? equals + 1 : nullptr;
    const Option* option = find('\0', word, n);
    if (option == nullptr) {
        char* given = strndup(word, n);
        bool said = failure.set("bad command line: unknown option --%s",
                                Shown(given != nullptr ? given : "").text());
        free(given);
        return said;
    }
    if (option->argument == nullptr && argument != nullptr)
        return failure.set("bad command line: option --%s takes no argument", option->word);
    if (option->argument != nullptr && argument == nullptr) {
        if (i + 1 >= argc)
            return failure.set("bad command line: option --%s needs an argument", option->word);
        argument = argv[++i];
    }
    return apply(*option, argument, options, failure);
}

// Read a cluster of short options such as -hV or -oFILE; false on error.
bool short_options(int argc, char** argv, int& i, Options& options, Failure& failure)
{
    for (const char* c = argv[i] + 1; *c != '\0'; ++c) {
        const Option* option = find(*c, nullptr, 0);
        if (option == nullptr) {
            char given[2] = {*c, '\0'};
            return failure.set("bad command line: unknown option -%s", Shown(given).text());
        }
        if (option->argument == nullptr) {
            apply(*option, nullptr, options, failure);
            continue;
        }
        const char* argument = c + 1;
        if (*argument == '\0') {
            if (i + 1 >= argc)
                return failure.set("bad command line: option -%c needs an argument", *c);
            argument = argv[++i];
        }
        return apply(*option, argument, options, failure);
    }
    return true;
}

// Tell whether word, which comes after an operand, names one of the
// options: a letter of OPTIONS after one '-' (with what follows it, as in
// -oFILE or -hV), or a word of OPTIONS after "--" (with or without "=").
bool names_an_option(const char* word)
{
    if (word[0] != '-' || word[1] == '\0')
        return false;
    if (word[1] != '-')
        return find(word[1], nullptr, 0) != nullptr;
    size_t n = strcspn(word + 2, "=");
    return n > 0 && find('\0', word + 2, n) != nullptr;
}

} // namespace

bool parse_options(int argc, char** argv, Options& options, Failure& failure)
{
    // After a bad option the scan goes on (the failure keeps the first), so
    // that NOTEFILE is known, and kept safe, even on a bad command line.
    bool ok = true;
    options.program = argc > 0 ? argv[0] : nullptr;
    bool operands_only = false; // after "--"
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (!operands_only && strcmp(word, "--") == 0) {
            operands_only = true;
            continue;
        }
        bool option = !operands_only && word[0] == '-' && word[1] != '\0' &&
                      (options.note_file == nullptr || names_an_option(word));
        if (!option) {
            if (options.note_file == nullptr)
                options.note_file = word;
            else if (options.kind == nullptr)
                options.kind = word;
            continue;
        }
        if (!(word[1] == '-' ? long_option(argc, argv, i, options, failure)
                             : short_options(argc, argv, i, options, failure)))
            ok = false;
    }
    if (!ok)
        return false;
    if (options.output != nullptr && options.queue != nullptr)
        return failure.set("bad command line: -o and -P cannot be used together");
    const DeviceRow* row = row_of(options.device);
    if (row != nullptr && row->to_standard_output && options.output == nullptr &&
        options.queue == nullptr)
        options.output = "-"; // as with -o -
    Place place = options.output != nullptr ? Place::file : Place::printer;
    if (choose_device(options.device, place).refused)
        return row->shows == Shows::data
                   ? failure.set("bad command line: -T %s is a file for other programs, not for a "
                                 "printer (use -o FILE, or leave -P out for standard output)",
                                 row->name)
                   : failure.set("bad command line: -T %s is for screens and files, not for a "
                                 "printer (use -o FILE or -o -)",
                                 row->name);
    return true;
}

bool take_environment(Options& options, Failure& failure)
{
    const char* named = getenv("JOTPRINT_CODE_PAGE");
    if (options.code_page == nullptr && named != nullptr && *named != '\0' &&
        !take_code_page(named, "JOTPRINT_CODE_PAGE", options, failure))
        return false;
    if (options.code_page == nullptr)
        options.code_page = &default_code_page();
    return true;
}

void say_usage()
{
    write_stream(2, USAGE, strlen(USAGE));
}

bool say_help()
{
    char text[4096];
    size_t n = size_t(snprintf(text, sizeof text, "%s%s", USAGE, ABOUT));
    for (const Option& option : OPTIONS) {
        char left[32];
        char letter[6] = "    ";
        if (option.letter != '\0')
            snprintf(letter, sizeof letter, "-%c, ", option.letter);
        snprintf(left, sizeof left, "  %s--%s%s%s", letter, option.word,
                 option.argument != nullptr ? "=" : "",
                 option.argument != nullptr ? option.argument : "");
        n += size_t(snprintf(text + n, sizeof text - n, "%-24s%s\n", left, option.text));
    }
    n += size_t(snprintf(text + n, sizeof text - n, "%s", AFTER));
    const char* for_file = "";
    const char* for_terminal = "";
    for (const DeviceRow& row : DEVICES) {
        n += size_t(snprintf(text + n, sizeof text - n, "  %-9s %s\n", row.name, row.about));
        for_file = row.for_file ? row.name : for_file;
        for_terminal = row.for_terminal ? row.name : for_terminal;
    }
    n += size_t(snprintf(text + n, sizeof text - n,
                         "%s is the default for a file, %s for a terminal.\n%s%s%s.\n%s", for_file,
                         for_terminal, data_device_names().text, AFTER_DATA, code_page_names().text,
                         LAST));
    return write_stream(1, text, n) && close(1) == 0;
}

} // namespace jot::posix
