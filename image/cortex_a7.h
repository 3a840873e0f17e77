/*
 * Forced into the application's compilation (see target.mk).
 *
 * GCC 12 follows its ".cpu cortex-a7" with ".arch armv7-a" and extensions,
 * so the object's build attributes would name the architecture ("7-A")
 * rather than the core. Restating the core after them makes the object
 * record Tag_CPU_name "Cortex-A7", like the reset entry's. The instruction
 * set and the FPU selection are unchanged: cortex-a7 is what -mcpu chose.
 */
__asm__(".cpu cortex-a7");
