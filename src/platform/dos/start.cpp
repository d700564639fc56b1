// Start-up of the DOS program, JOTPRINT.COM.
//
// DOS loads a .COM program at offset 100h of a segment that starts with the
// program segment prefix, with CS = DS = ES = SS and SP = FFFEh. It zeroes
// nothing, and the upper halves of the 32-bit registers may hold anything,
// so _start clears the direction flag, makes ESP the 16-bit stack pointer,
// zeroes the uninitialised data and calls jotprint_main. The command tail at PSP
// offset 80h (a length byte, then the text) is split into arguments at
// spaces and tabs; an argument that begins with a double quote runs to the
// next double quote. The run's status is the exit status.

#include "platform/dos/program.h"
#include "platform/dos/services.h"
#include "run/jotprint.h"

namespace {

constexpr uint16_t COMMAND_TAIL = 0x80;
constexpr int MAX_ARGUMENTS = 64;

// Everything the run works in, zeroed by _start.
jot::RunState state;
uint8_t stream_buffer[jot::dos::WINDOW];
char words[128 + 1];
const char* argv[MAX_ARGUMENTS + 1];

constinit jot::dos::DosPlatform platform(stream_buffer);

// Tell whether a byte separates arguments.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Split the command tail into argv; return the number of arguments.
int split_command_tail()
{
    auto* tail = reinterpret_cast<const char*>(COMMAND_TAIL);
    int length = uint8_t(tail[0]);
    if (length > 127)
        length = 127; // the tail holds 127 bytes at most
    const char* text = tail + 1;
    int argc = 0;
    argv[argc++] = "JOTPRINT";
    int i = 0;
    int w = 0;
    while (argc < MAX_ARGUMENTS) {
        while (i < length && is_blank(text[i]))
            ++i;
        if (i >= length || text[i] == '\r')
            break;
        argv[argc++] = words + w;
        if (text[i] == '"') {
            for (++i; i < length && text[i] != '"' && text[i] != '\r'; ++i)
                words[w++] = text[i];
            if (i < length && text[i] == '"')
                ++i;
        } else {
            for (; i < length && !is_blank(text[i]) && text[i] != '\r'; ++i)
                words[w++] = text[i];
        }
        words[w++] = '\0';
    }
    argv[argc] = nullptr;
    return argc;
}

} // namespace

// Split the command line, run, and end with the run's status.
extern "C" [[noreturn]] void jotprint_main()
{
    int argc = split_command_tail();
    jot::Status status = platform.checked(jot::run(state, argc, argv, platform), argv[1]);
    jot::dos::exit(uint8_t(status));
}

// The entry point, first in the program.
extern "C" [[gnu::naked, gnu::section(".startup")]] void _start()
{
    asm volatile("cld\n\t"
                 "movzwl %sp, %esp\n\t"
                 "movl $__bss_start, %edi\n\t"
                 "movl $__bss_end, %ecx\n\t"
                 "subl %edi, %ecx\n\t"
                 "xorl %eax, %eax\n\t"
                 "rep stosb\n\t"
                 "calll jotprint_main\n\t");
}
