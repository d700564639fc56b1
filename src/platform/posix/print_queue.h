// What CUPS says of the print queue a report goes to, asked in bounded time.

#pragma once

#include "platform/posix/cups_module.h"

namespace jot::posix {

// How long CUPS is given to answer, in seconds.
constexpr int ASK_SECONDS = 5;

// A print queue as CUPS has it (cups_module.h): its kind, its name as lp
// takes it, its default paper; or unknown, with why.
using PrintQueue = JotprintQueue;

// Ask CUPS what the queue is (the default queue, as lp would choose it,
// when queue is nullptr) into found, in a child process that loads the
// CUPS module of the program started as program (argv[0]) and is ended
// after ASK_SECONDS: an unknown queue, saying why, when the module does
// not load or the child ends without an answer; false, with found unknown
// and saying so, when CUPS did not answer in time.
bool ask_cups(const char* program, const char* queue, PrintQueue& found);

} // namespace jot::posix
