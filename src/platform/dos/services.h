// The DOS services jotprint uses, through interrupt 21h.

#pragma once

#include <stddef.h>
#include <stdint.h>

namespace jot::dos {

inline constexpr uint16_t STANDARD_OUTPUT = 1;
inline constexpr uint16_t STANDARD_ERROR = 2;

// Open a file for reading (function 3Dh); false when it cannot be opened.
bool open(const char* name, uint16_t& handle);

// Set a file's position to an absolute offset (function 42h).
bool seek(uint16_t handle, uint32_t offset);

// Read up to n bytes (function 3Fh) and set got to the count read (0 at
// the end); false when DOS reports a failure.
bool read(uint16_t handle, void* buffer, uint16_t n, uint16_t& got);

// Write n bytes to a handle (function 40h).
void write(uint16_t handle, const void* data, uint16_t n);

// Write one byte to the standard printer device (function 05h).
void print(uint8_t byte);

// End the program with a status (function 4Ch).
[[noreturn]] void exit(uint8_t status);

} // namespace jot::dos
