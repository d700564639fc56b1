// What CUPS says of the print queue a report goes to.

#pragma once

#include <stddef.h>

namespace jot::posix {

// A queue as CUPS has it: raw (its make and model is "Local Raw Printer":
// the bytes go to the printer as they are, as to a line printer), or one
// with a driver, which lays out what it is given anew (text by its own
// filter, at its own margins); unknown when CUPS could not be asked.
struct PrintQueue {
    enum class Kind { unknown, raw, driven };

    Kind kind = Kind::unknown;
    char media[128] = ""; // its default paper, as CUPS names it (iso_a4_210x297mm), or ""
};

// Ask CUPS what the queue is, with one short lpoptions [-p QUEUE]; the default
// queue (as lp would choose it) when queue is nullptr.
PrintQueue ask_cups(const char* queue);

} // namespace jot::posix
