// Options come before NOTEFILE only: parsing stops at the first operand,
// or after "--", and everything from NOTEFILE on is handed to the run as it
// stands (a KIND of "-t" is a selection argument, not an option).

#include "platform/posix/options.h"

#include <cstring>

namespace jotprint {

namespace {

enum class Name { output, printer, help, version };

struct Option {
    Name name;
    char letter;
    const char* word;
    const char* argument; // nullptr for a flag
    const char* text;
};

constexpr Option OPTIONS[] = {
    {Name::output, 'o', "output", "FILE", "write the report to FILE (- for standard output)"},
    {Name::printer, 'P', "printer", "NAME", "print on the queue NAME, not the default printer"},
    {Name::help, 'h', "help", nullptr, "show this help and exit"},
    {Name::version, 'V', "version", nullptr, "show the version and exit"},
};

// Find an option by its letter or its long word; nullptr when unknown.
const Option* find(char letter, const std::string& word)
{
    for (const Option& option : OPTIONS)
        if ((letter != '\0' && option.letter == letter) || (!word.empty() && word == option.word))
            return &option;
    return nullptr;
}

// Record one option and its argument.
void apply(const Option& option, const char* argument, Options& options)
{
    switch (option.name) {
    case Name::output:
        options.destination.file = argument;
        break;
    case Name::printer:
        options.destination.queue = argument;
        break;
    case Name::help:
        options.help = true;
        break;
    case Name::version:
        options.version = true;
        break;
    }
}

// Read one long option such as --output=FILE; false on error.
bool long_option(int argc, char** argv, int& i, Options& options, std::string& error)
{
    std::string word = argv[i] + 2;
    const char* argument = nullptr;
    if (size_t equals = word.find('='); equals != std::string::npos) {
        argument = argv[i] + 2 + equals + 1;
        word.resize(equals);
    }
    const Option* option = find('\0', word);
    if (option == nullptr) {
        error = "unknown option --" + word;
        return false;
    }
    if (option->argument == nullptr && argument != nullptr) {
        error = "option --" + word + " takes no argument";
        return false;
    }
    if (option->argument != nullptr && argument == nullptr) {
        if (i + 1 >= argc) {
            error = "option --" + word + " needs an argument";
            return false;
        }
        argument = argv[++i];
    }
    apply(*option, argument, options);
    return true;
}

// Read a cluster of short options such as -hV or -oFILE; false on error.
bool short_options(int argc, char** argv, int& i, Options& options, std::string& error)
{
    for (const char* c = argv[i] + 1; *c != '\0'; ++c) {
        const Option* option = find(*c, "");
        if (option == nullptr) {
            error = std::string("unknown option -") + *c;
            return false;
        }
        if (option->argument == nullptr) {
            apply(*option, nullptr, options);
            continue;
        }
        const char* argument = c + 1;
        if (*argument == '\0') {
            if (i + 1 >= argc) {
                error = std::string("option -") + *c + " needs an argument";
                return false;
            }
            argument = argv[++i];
        }
        apply(*option, argument, options);
        return true;
    }
    return true;
}

} // namespace

// Read the options from argv; false with a message in error when they are wrong.
bool parse_options(int argc, char** argv, Options& options, std::string& error)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--") == 0) {
            ++i;
            break;
        }
        if (word[0] != '-' || word[1] == '\0')
            break;
        bool ok = word[1] == '-' ? long_option(argc, argv, i, options, error)
                                 : short_options(argc, argv, i, options, error);
        if (!ok)
            return false;
    }
    options.operands = i;
    if (options.destination.file && options.destination.queue) {
        error = "-o and -P cannot be used together";
        return false;
    }
    return true;
}

// The synopsis line.
std::string usage()
{
    return "usage: jotprint [-hV] [-o FILE | -P NAME] NOTEFILE [KIND]\n";
}

// The whole --help text.
std::string help()
{
    std::string text = usage();
    text += "\n"
            "Print the notes of NOTEFILE as a sorted report of 66-line pages.\n"
            "\n"
            "KIND prints only the notes of one kind: L, M, S, T, V or Y, in either\n"
            "case and with or without a leading / or \\. Any other KIND, or none,\n"
            "prints every kind.\n"
            "\n"
            "Options:\n";
    for (const Option& option : OPTIONS) {
        std::string left = std::string("  -") + option.letter + ", --" + option.word;
        if (option.argument != nullptr)
            left += std::string("=") + option.argument;
        left.resize(24, ' ');
        text += left + option.text + "\n";
    }
    text += "\n"
            "Without -o the report goes to the default printer through lp(1).\n"
            "\n"
            "Exit status: 0 if the report was printed, 1 if the file holds no note\n"
            "of KIND, 2 on any other failure.\n";
    return text;
}

} // namespace jotprint
