// memcpy, memmove and memset, which the compiler and the core call, for a
// module with no C library (plain_memory.cpp has memchr and memcmp).

#include <stddef.h>
#include <stdint.h>

extern "C" {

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

} // extern "C"
