// Bytes gathered in one block of memory, grown as needed.

#include "platform/posix/byte_buffer.h"

#include <stdlib.h>

namespace jot::posix {

namespace {

// The largest report is about 20 KiB; line feeds in note text make more.
constexpr size_t FIRST_BLOCK = 64 * 1024;

} // namespace

ByteBuffer::~ByteBuffer()
{
    free(start_);
}

void ByteBuffer::overflow(uint8_t byte)
{
    if (out_of_memory_)
        return; // the bytes are lost already: no use asking for room again
    size_t used = size();
    size_t capacity = start_ == nullptr ? FIRST_BLOCK : 2 * size_t(end_ - start_);
    auto* grown = static_cast<uint8_t*>(realloc(start_, capacity));
    if (grown == nullptr) {
        out_of_memory_ = true;
        return;
    }
    start_ = grown;
    next_ = grown + used;
    end_ = grown + capacity;
    *next_++ = byte;
}

} // namespace jot::posix
