/*
 * Link description of the blink image.
 *
 * Memory map (DDR is mapped from 0x80000000):
 *
 *   0x80000000 +----------------------+
 *              | (unused DDR)         |
 *              |  stack, grows down   |  at most 48 bytes are used
 *   0x80200000 +----------------------+  __stack_top, exclusive
 *              | (unused DDR)         |
 *   0x87800000 +----------------------+  image: __start first, then the
 *              | .text (read, exec)   |  application, then the veneer
 *              +----------------------+
 *
 * One read-execute segment, loaded and run at 0x87800000: nothing is
 * copied, zeroed or writable, so the loader only has to place the bytes.
 */
ENTRY(__start)

MEMORY
{
    STACK (rw) : ORIGIN = 0x80000000, LENGTH = 0x00200000
    IMAGE (rx) : ORIGIN = 0x87800000, LENGTH = 0x00100000
}

__stack_top = ABSOLUTE(ORIGIN(STACK) + LENGTH(STACK));

PHDRS
{
    image PT_LOAD FLAGS(5);     /* R + X */
}

SECTIONS
{
    .text :
    {
        KEEP(*(.text.__start))  /* the reset entry, at the image's first byte */
        *(.text .text.*)        /* the application, one section per function */
        *(.glue_7)              /* ARM-to-Thumb veneers made by the link */
        *(.glue_7t)             /* Thumb-to-ARM veneers (none expected) */
    } > IMAGE :image

    /* Nothing may end up here: the image has no data to copy or zero,
     * every constant is built in the instructions, and nothing runs
     * before main that could construct an object. */
    .forbidden_data (NOLOAD) :
    {
        *(.data .data.* .bss .bss.* COMMON .rodata .rodata.*)
        *(.init_array* .fini_array* .preinit_array* .ctors* .dtors*)
        *(.got .got.* .tdata* .tbss*)
        *(.vfp11_veneer .v4_bx .ARM.extab* .ARM.exidx*)
    } > IMAGE :NONE

    /* The loader starts at 0x87800000: the region must begin there, and
     * the reset entry must be the first byte of .text, the region's first
     * output section. Two checks, so that a moved region is not reported
     * as a fault of the link order, nor the other way round. */
    ASSERT(ORIGIN(IMAGE) == 0x87800000,
           "the IMAGE region does not begin at 0x87800000, where the loader places the image")
    ASSERT(__start == ADDR(.text),
           "__start is not the first byte of .text: the reset entry's section must be linked first")
    ASSERT(SIZEOF(.forbidden_data) == 0,
           "the image has data, read-only data, constructors, unwind tables or extra veneers: only .text is allowed")
    ASSERT(__stack_top == 0x80200000,
           "the stack top moved away from 0x80200000")
}
