// Bytes gathered in memory on the host.

#pragma once

#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>

namespace jot::posix {

// Bytes gathered in one block of memory, grown as needed: the report, and
// what a device makes of it.
class ByteBuffer final : public ByteSink {
  public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    const uint8_t* bytes() const { return start_; }
    size_t size() const { return size_t(next_ - start_); }

    // Tell whether memory ran out before all the bytes were held.
    bool out_of_memory() const { return out_of_memory_; }

  private:
    void overflow(uint8_t byte) override;

    uint8_t* start_ = nullptr;
    bool out_of_memory_ = false;
};

} // namespace jot::posix
