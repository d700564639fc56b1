# PRNCAP.COM: stands in for the printer under DOSBox, for the tests.
#
# DOSBox does not implement DOS function 05h (printer output). PRNCAP hooks
# interrupt 21h and stays resident: each function 05h call adds its DL byte
# to a resident buffer, and every other call goes on to the previous
# handler. The hook never calls DOS itself.
#
#   PRNCAP          install
#   PRNCAP D FILE   write what the resident copy captured to FILE, then
#                   empty its buffer (status 3 if the buffer overflowed)
#
# A later PRNCAP finds the resident copy's buffer by a private call,
# AX = FA15h: it answers AX = 15FAh, ES:BX = the buffer, CX = the count,
# DL = 1 if bytes were lost; with BX = 1 on entry it empties the buffer.

        .code16
        .set BUFFER_SIZE, 0xC000
        .set QUERY, 0xFA15
        .set ANSWER, 0x15FA

        .text
        .globl _start
_start:
        jmp     main

old_handler:    .word 0, 0
count:          .word 0
lost:           .byte 0

# The interrupt 21h hook.
hook:
        cmpb    $0x05, %ah
        je      capture
        cmpw    $QUERY, %ax
        je      query
        ljmp    *%cs:old_handler

capture:
        pushw   %bx
        movw    %cs:count, %bx
        cmpw    $BUFFER_SIZE, %bx
        jae     1f
        movb    %dl, %cs:buffer(%bx)
        incw    %cs:count
        popw    %bx
        iret
1:      movb    $1, %cs:lost
        popw    %bx
        iret

query:
        cmpw    $1, %bx
        jne     1f
        movw    $0, %cs:count
        movb    $0, %cs:lost
1:      movw    %cs, %ax
        movw    %ax, %es
        movw    $buffer, %bx
        movw    %cs:count, %cx
        movb    %cs:lost, %dl
        movw    $ANSWER, %ax
        iret

# Everything below runs only when PRNCAP is started, never from the hook.
main:
        movw    $0x81, %si
1:      lodsb
        cmpb    $' ', %al
        je      1b
        cmpb    $'D', %al
        je      dump
        cmpb    $'d', %al
        je      dump

install:
        movw    $0x3521, %ax            # get the interrupt 21h vector
        int     $0x21
        movw    %bx, old_handler
        movw    %es, old_handler+2
        movw    $0x2521, %ax            # set it to the hook
        movw    $hook, %dx
        int     $0x21
        movw    $buffer + BUFFER_SIZE + 15, %dx
        shrw    $4, %dx                 # paragraphs to keep, PSP included
        movw    $0x3100, %ax            # stay resident
        int     $0x21

# Write the resident copy's buffer to the file named after "D".
dump:
1:      lodsb
        cmpb    $' ', %al
        je      1b
        leaw    -1(%si), %dx            # the name starts here
2:      lodsb
        cmpb    $' ', %al
        jbe     3f
        jmp     2b
3:      movb    $0, -1(%si)             # end it with 0x00

        movw    $0x3C00, %ax            # create the file
        xorw    %cx, %cx
        int     $0x21
        jc      fail
        movw    %ax, %di                # the handle

        movw    $QUERY, %ax
        xorw    %bx, %bx
        int     $0x21
        cmpw    $ANSWER, %ax
        jne     fail
        movb    %dl, lost_here

        pushw   %ds
        movw    %es, %ax
        movw    %ax, %ds                # DS:DX = the resident buffer
        movw    %bx, %dx
        movw    %di, %bx
        movw    $0x4000, %ax            # write the captured bytes
        int     $0x21
        popw    %ds
        jc      fail

        movw    $0x3E00, %ax            # close
        movw    %di, %bx
        int     $0x21

        movw    $QUERY, %ax             # empty the resident buffer
        movw    $1, %bx
        int     $0x21

        movb    lost_here, %al
        movb    $0x4C, %ah
        testb   %al, %al
        jz      4f
        movb    $3, %al
4:      int     $0x21

fail:
        movw    $0x4C02, %ax
        int     $0x21

lost_here:      .byte 0

        .bss
buffer:         .skip BUFFER_SIZE
