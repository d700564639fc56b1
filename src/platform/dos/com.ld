/* Lays out JOTPRINT.COM: one segment, loaded at offset 100h after the
   program segment prefix. The start-up code comes first, then code, data
   and constants; the uninitialised data follows the file's end, zeroed by
   the start-up code, and must leave room for the stack below FFFEh. */

OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        *(.startup)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .init_array : {
        __init_array_start = .;
        *(.init_array*)
        *(.ctors*)
        __init_array_end = .;
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.comment)
        *(.note*)
        *(.eh_frame*)
    }
}

ASSERT(__bss_end <= 0xF000, "JOTPRINT.COM leaves no room for its stack")
ASSERT(__init_array_end == __init_array_start, "nothing runs global constructors")
