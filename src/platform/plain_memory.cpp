// memchr and memcmp as plain loops, for the programs that have no C
// library: JOTPRINT.COM and the browser version's module.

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

} // extern "C"
