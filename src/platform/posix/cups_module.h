// What the host program and its CUPS module, jotprint-cups.so, agree on.
//
// The module holds everything that needs libcups, so that only a run that
// prints loads it, and then only in a child process of its own, which the
// host can end when CUPS does not answer in time (print_queue.h). The host
// loads it with dlopen, holds what the module says it is to itself
// (module_version.h), and calls one function: jotprint_ask_queue. What it
// fills in is plain bytes, which the child hands over through a pipe.

#pragma once

#include "devices/module_version.h"

extern "C" {

// What a queue is: raw (its bytes go to the printer as they are, as to a
// line printer); with a driver, which lays out what it is given anew; a
// class of both; or unknown, when CUPS could not tell.
enum JotprintQueueKind : int {
    JOTPRINT_QUEUE_UNKNOWN,
    JOTPRINT_QUEUE_RAW,
    JOTPRINT_QUEUE_DRIVEN,
    JOTPRINT_QUEUE_MIXED,
};

// A print queue, as CUPS has it.
struct JotprintQueue {
    JotprintQueueKind kind;
    char name[256];  // the queue lp is to print on, as lp -d takes it (NAME or
                     // NAME/INSTANCE); "" when it is not known
    char media[128]; // its default paper, as a self-describing media name
                     // (iso_a4_210x297mm) where CUPS knows its size; ""
                     // when it names none
    char why[512];   // for an unknown queue: why, as "what: why"
};

// Ask CUPS what the queue named (NAME or NAME/INSTANCE) is; the default
// queue, as lp would choose it, when name is nullptr.
void jotprint_ask_queue(const char* name, JotprintQueue* queue);

// The type of jotprint_ask_queue, as dlsym finds it.
using JotprintAskQueue = void (*)(const char*, JotprintQueue*);

} // extern "C"
