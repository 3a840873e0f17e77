/*
 * Reset entry: the image's first instruction, at 0x87800000, in ARM state.
 *
 * Switches the core to Supervisor mode (changing only the mode field: the
 * flags and the interrupt masks stay as the loader left them), gives that
 * mode its stack and jumps to main for good. main is Thumb code; the link
 * routes the branch through an ARM-to-Thumb veneer.
 */
    .syntax unified
    .cpu    cortex-a7               /* recorded as Tag_CPU_name "Cortex-A7" */
    .fpu    neon                    /* VFPv3 + NEON, like the application */
    .arm
    .section .text.__start, "ax", %progbits
    .global __start

__start:
    mrs     r0, cpsr
    bic     r0, r0, #0x1f           /* clear the mode field, bits 4..0 */
    orr     r0, r0, #0x13           /* Supervisor mode */
    msr     cpsr_fc, r0             /* write only the flags and control bytes */
    ldr     sp, .Lstack_top         /* Supervisor's own stack pointer now */
    b       main                    /* no link: main never returns */

    /* Full-descending stack: 0x80200000 is the exclusive top. The value
     * comes from the memory map in the link description. */
.Lstack_top:
    .word   __stack_top
