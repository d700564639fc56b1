// memcpy, memmove and memset, which the compiler and the core call, for a
// program with no C library (plain_memory.cpp has memchr and memcmp).
//
// The string instructions here run in 16-bit code: rep movsb and rep stosb
// count in CX and walk SI and DI within the program's one segment. The
// compiler loads the 32-bit registers, but every count and address is
// below 64 KiB, so their low halves hold the whole of each.

#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t n)
{
    void* start = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
    return start;
}

void* memmove(void* to, const void* from, size_t n)
{
    if (to <= from || static_cast<const uint8_t*>(from) + n <= static_cast<uint8_t*>(to))
        return memcpy(to, from, n);
    void* start = to;
    auto* last_to = static_cast<uint8_t*>(to) + n - 1;
    auto* last_from = static_cast<const uint8_t*>(from) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(last_to), "+S"(last_from), "+c"(n) : : "memory");
    return start;
}

void* memset(void* to, int value, size_t n)
{
    void* start = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(n) : "a"(value) : "memory");
    return start;
}

} // extern "C"
