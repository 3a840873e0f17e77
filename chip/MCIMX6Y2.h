/*
 * i.MX 6ULL (MCIMX6Y2) device header: the register blocks this firmware
 * touches, laid out as in the chip's reference manual.
 *
 * Every register is a volatile 32-bit word, so each access in the source
 * becomes exactly one full-word load or store, in program order.
 */
#ifndef MCIMX6Y2_H_
#define MCIMX6Y2_H_

#include <stddef.h>
#include <stdint.h>

#define __I  volatile const /* read only */
#define __O  volatile       /* write only */
#define __IO volatile       /* read and write */

/* DDR (MMDC) is mapped from here; the stack and the image both live in it. */
#define MMDC_DEVICE_START_ADDRESS (0x80000000U)

/* ---- CCM: clock controller ------------------------------------------- */

/* Each clock-gating word CCGRn holds sixteen 2-bit gate fields, CG0 in bits
 * 1..0 up to CG15 in bits 31..30; a field at 3 keeps its clock on in every
 * mode except stop. The firmware sets whole words, so no field is named. */

typedef struct
{
    __IO uint32_t CCR;          /* 0x00 control */
    __IO uint32_t CCDR;         /* 0x04 divider */
    __I  uint32_t CSR;          /* 0x08 status */
    __IO uint32_t CCSR;         /* 0x0C clock switcher */
    __IO uint32_t CACRR;        /* 0x10 ARM clock root */
    __IO uint32_t CBCDR;        /* 0x14 bus clock divider */
    __IO uint32_t CBCMR;        /* 0x18 bus clock multiplexer */
    __IO uint32_t CSCMR1;       /* 0x1C serial clock multiplexer 1 */
    __IO uint32_t CSCMR2;       /* 0x20 serial clock multiplexer 2 */
    __IO uint32_t CSCDR1;       /* 0x24 serial clock divider 1 */
    __IO uint32_t CS1CDR;       /* 0x28 SAI1 clock divider */
    __IO uint32_t CS2CDR;       /* 0x2C SAI2 clock divider */
    __IO uint32_t CDCDR;        /* 0x30 D1 clock divider */
    __IO uint32_t CHSCCDR;      /* 0x34 HSC clock divider */
    __IO uint32_t CSCDR2;       /* 0x38 serial clock divider 2 */
    __IO uint32_t CSCDR3;       /* 0x3C serial clock divider 3 */
    uint8_t RESERVED_0[8];      /* 0x40 */
    __I  uint32_t CDHIPR;       /* 0x48 divider handshake in-process */
    uint8_t RESERVED_1[8];      /* 0x4C */
    __IO uint32_t CLPCR;        /* 0x54 low power control */
    __IO uint32_t CISR;         /* 0x58 interrupt status */
    __IO uint32_t CIMR;         /* 0x5C interrupt mask */
    __IO uint32_t CCOSR;        /* 0x60 clock output source */
    __IO uint32_t CGPR;         /* 0x64 general purpose */
    __IO uint32_t CCGR0;        /* 0x68 clock gating 0: sixteen 2-bit gate fields */
    __IO uint32_t CCGR1;        /* 0x6C clock gating 1 */
    __IO uint32_t CCGR2;        /* 0x70 clock gating 2 */
    __IO uint32_t CCGR3;        /* 0x74 clock gating 3 */
    __IO uint32_t CCGR4;        /* 0x78 clock gating 4 */
    __IO uint32_t CCGR5;        /* 0x7C clock gating 5 */
    __IO uint32_t CCGR6;        /* 0x80 clock gating 6 */
    uint8_t RESERVED_2[4];      /* 0x84 */
    __IO uint32_t CMEOR;        /* 0x88 module enable override, last word */
} CCM_Type;

#define CCM_BASE (0x020C4000U)
#define CCM      ((CCM_Type *)CCM_BASE)

/* ---- GPIO: one port, 32 pins, bit n is pin n ------------------------- */

typedef struct
{
    __IO uint32_t DR;           /* 0x00 data: output level */
    __IO uint32_t GDIR;         /* 0x04 direction: 1 = output */
    __I  uint32_t PSR;          /* 0x08 pad status */
    __IO uint32_t ICR1;         /* 0x0C interrupt configuration, pins 0..15 */
    __IO uint32_t ICR2;         /* 0x10 interrupt configuration, pins 16..31 */
    __IO uint32_t IMR;          /* 0x14 interrupt mask */
    __IO uint32_t ISR;          /* 0x18 interrupt status */
    __IO uint32_t EDGE_SEL;     /* 0x1C edge select */
} GPIO_Type;

#define GPIO4_BASE (0x020A8000U)
#define GPIO4      ((GPIO_Type *)GPIO4_BASE)

/* ---- IOMUXC: pad multiplexing ---------------------------------------- */

#define IOMUXC_BASE (0x020E0000U)

/* Pad mux register: MUX_MODE in bits 3..0, SION (software input on) in bit 4. */
#define IOMUXC_SW_MUX_CTL_PAD_MUX_MODE_MASK  (0xFU)
#define IOMUXC_SW_MUX_CTL_PAD_MUX_MODE_SHIFT (0U)
#define IOMUXC_SW_MUX_CTL_PAD_MUX_MODE(x) \
    (((uint32_t)(x) << IOMUXC_SW_MUX_CTL_PAD_MUX_MODE_SHIFT) & IOMUXC_SW_MUX_CTL_PAD_MUX_MODE_MASK)
#define IOMUXC_SW_MUX_CTL_PAD_SION_MASK  (0x10U)
#define IOMUXC_SW_MUX_CTL_PAD_SION_SHIFT (4U)
#define IOMUXC_SW_MUX_CTL_PAD_SION(x) \
    (((uint32_t)(x) << IOMUXC_SW_MUX_CTL_PAD_SION_SHIFT) & IOMUXC_SW_MUX_CTL_PAD_SION_MASK)

/* ---- Layout checks: a wrong offset here would write the wrong register. */

#ifdef __cplusplus
#define MCIMX6Y2_LAYOUT(type, member, offset) \
    static_assert(offsetof(type, member) == (offset), #type "." #member " is not at " #offset)
#else
#define MCIMX6Y2_LAYOUT(type, member, offset) \
    _Static_assert(offsetof(type, member) == (offset), #type "." #member " is not at " #offset)
#endif

MCIMX6Y2_LAYOUT(CCM_Type, CCR, 0x00);
MCIMX6Y2_LAYOUT(CCM_Type, CSCDR3, 0x3C);
MCIMX6Y2_LAYOUT(CCM_Type, CDHIPR, 0x48);
MCIMX6Y2_LAYOUT(CCM_Type, CLPCR, 0x54);
MCIMX6Y2_LAYOUT(CCM_Type, CGPR, 0x64);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR0, 0x68);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR1, 0x6C);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR2, 0x70);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR3, 0x74);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR4, 0x78);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR5, 0x7C);
MCIMX6Y2_LAYOUT(CCM_Type, CCGR6, 0x80);
MCIMX6Y2_LAYOUT(CCM_Type, RESERVED_2, 0x84);
MCIMX6Y2_LAYOUT(CCM_Type, CMEOR, 0x88);

MCIMX6Y2_LAYOUT(GPIO_Type, DR, 0x00);
MCIMX6Y2_LAYOUT(GPIO_Type, GDIR, 0x04);
MCIMX6Y2_LAYOUT(GPIO_Type, PSR, 0x08);
MCIMX6Y2_LAYOUT(GPIO_Type, ICR1, 0x0C);
MCIMX6Y2_LAYOUT(GPIO_Type, ICR2, 0x10);
MCIMX6Y2_LAYOUT(GPIO_Type, IMR, 0x14);
MCIMX6Y2_LAYOUT(GPIO_Type, ISR, 0x18);
MCIMX6Y2_LAYOUT(GPIO_Type, EDGE_SEL, 0x1C);

#endif /* MCIMX6Y2_H_ */
