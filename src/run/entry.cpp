// The one question every reader of an entry's body asks: where it ends.

#include "run/jotprint.h"

namespace jot {

int body_end(const Entry& entry)
{
    const void* zero = __builtin_memchr(entry + BODY_START, 0x00, BODY_LIMIT);
    return zero != nullptr ? int(static_cast<const uint8_t*>(zero) - entry) : ENTRY_SIZE;
}

} // namespace jot
