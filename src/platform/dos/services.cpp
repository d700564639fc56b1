// The DOS services jotprint uses, through interrupt 21h.
//
// Every pointer is an offset in the program's one segment (a .COM program
// has CS = DS = ES = SS), so DS:DX is simply the address.

#include "platform/dos/services.h"

namespace jot::dos {

namespace {

// Registers in and out of one DOS call.
struct Call {
    uint16_t ax;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
    bool failed = false; // carry set on return
};

// Make a DOS call.
void int21(Call& call)
{
    uint8_t carry;
    asm volatile("int $0x21\n\t"
                 "setc %[carry]"
                 : "+a"(call.ax), "+b"(call.bx), "+c"(call.cx), "+d"(call.dx), [carry] "=qm"(carry)
                 :
                 : "memory", "cc");
    call.failed = carry != 0;
}

// The low 16 bits of an address in the program's segment.
uint16_t offset_of(const void* pointer)
{
    return uint16_t(uintptr_t(pointer));
}

} // namespace

bool open(const char* name, uint16_t& handle)
{
    Call call{0x3D00, 0, 0, offset_of(name)};
    int21(call);
    handle = call.ax;
    return !call.failed;
}

bool seek(uint16_t handle, uint32_t offset)
{
    Call call{0x4200, handle, uint16_t(offset >> 16), uint16_t(offset)};
    int21(call);
    return !call.failed;
}

bool read(uint16_t handle, void* buffer, uint16_t n, uint16_t& got)
{
    Call call{0x3F00, handle, n, offset_of(buffer)};
    int21(call);
    got = call.failed ? 0 : call.ax;
    return !call.failed;
}

void write(uint16_t handle, const void* data, uint16_t n)
{
    Call call{0x4000, handle, n, offset_of(data)};
    int21(call);
}

void print(uint8_t byte)
{
    Call call{0x0500, 0, 0, byte};
    int21(call);
}

void exit(uint8_t status)
{
    Call call{uint16_t(0x4C00 | status)};
    int21(call);
    __builtin_unreachable();
}

} // namespace jot::dos
