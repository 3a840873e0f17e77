/*
 * Pad multiplexing.
 *
 * A pin macro expands to five words, the first five arguments of
 * IOMUXC_SetPinMux: muxRegister, muxMode, inputRegister, inputDaisy,
 * configRegister. inputRegister is 0 when the function has no input-select
 * (daisy chain) register.
 */
#ifndef FSL_IOMUXC_H_
#define FSL_IOMUXC_H_

#include "fsl_common.h"

/* Pad NAND_DATA04 in mode 5: GPIO4_IO06 (red LED). */
#define IOMUXC_NAND_DATA04_GPIO4_IO06 0x020E0190U, 0x5U, 0x00000000U, 0x0U, 0x020E041CU
/* Pad NAND_DATA05 in mode 5: GPIO4_IO07 (green LED). */
#define IOMUXC_NAND_DATA05_GPIO4_IO07 0x020E0194U, 0x5U, 0x00000000U, 0x0U, 0x020E0420U

#if defined(__cplusplus)
extern "C" {
#endif

/*
 * Route a pad to one of its functions: one whole-word store of the mux
 * register (mode in bits 3..0, SION in bit 4, all else 0), without reading
 * it first. The input-select register is written only when the function has
 * one. The pad configuration register is left alone.
 */
static inline void IOMUXC_SetPinMux(uint32_t muxRegister,
                                    uint32_t muxMode,
                                    uint32_t inputRegister,
                                    uint32_t inputDaisy,
                                    uint32_t configRegister,
                                    uint32_t inputOnfield)
{
    (void)configRegister;

    *((volatile uint32_t *)muxRegister) =
        IOMUXC_SW_MUX_CTL_PAD_MUX_MODE(muxMode) | IOMUXC_SW_MUX_CTL_PAD_SION(inputOnfield);

    if (inputRegister != 0U)
    {
        *((volatile uint32_t *)inputRegister) = inputDaisy;
    }
}

#if defined(__cplusplus)
}
#endif

#endif /* FSL_IOMUXC_H_ */
