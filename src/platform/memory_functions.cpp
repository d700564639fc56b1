// The memory functions the compiler and the core call, for the programs
// that have no C library: JOTPRINT.COM and the browser version's module.
//
// memchr and memcmp are plain loops in both. memcpy, memmove and memset
// are plain loops in the module; in the DOS program they are the string
// instructions, which run in 16-bit code there: rep movsb and rep stosb
// count in CX and walk SI and DI within the program's one segment. The
// compiler loads the 32-bit registers, but every count and address is
// below 64 KiB, so their low halves hold the whole of each.

#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memchr(const void* from, int byte, size_t n)
{
    auto* p = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i)
        if (p[i] == uint8_t(byte))
            return const_cast<uint8_t*>(p + i);
    return nullptr;
}

int memcmp(const void* a, const void* b, size_t n)
{
    auto* x = static_cast<const uint8_t*>(a);
    auto* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

#if defined(__i386__)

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

#else

void* memcpy(void* to, const void* from, size_t n)
{
    auto* t = static_cast<uint8_t*>(to);
    auto* f = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < n; ++i)
        t[i] = f[i];
    return to;
}

void* memmove(void* to, const void* from, size_t n)
{
    auto* t = static_cast<uint8_t*>(to);
    auto* f = static_cast<const uint8_t*>(from);
    if (t <= f || f + n <= t)
        return memcpy(to, from, n);
    for (size_t i = n; i > 0; --i)
        t[i - 1] = f[i - 1];
    return to;
}

void* memset(void* to, int value, size_t n)
{
    auto* t = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < n; ++i)
        t[i] = uint8_t(value);
    return to;
}

#endif

} // extern "C"
