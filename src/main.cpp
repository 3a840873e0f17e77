/*
 * LED blinker for the i.MX 6ULL board.
 *
 * Ungates every clock, makes pads NAND_DATA04 and NAND_DATA05 outputs 6 and 7
 * of GPIO4, then switches the two pins between the off pattern (red high,
 * green low) and the on pattern (red low, green high) for ever, with a
 * counted busy-wait after each switch.
 *
 * Only pin levels are dealt with here: which level lights an LED is a
 * matter of the board's wiring.
 */
#include "fsl_common.h"
#include "fsl_gpio.h"
#include "fsl_iomuxc.h"

/* LED assignment. */
#define GPIO_PORT_RED   GPIO4
#define GPIO_PIN_RED    6U
#define GPIO_PORT_GREEN GPIO4
#define GPIO_PIN_GREEN  7U

/* Busy-wait counts: outer passes per half-cycle, inner passes per outer pass. */
#define BLINK_WAIT  500U
#define INNER_WAIT  0x7FFU

/* C linkage keeps the image's symbols readable: clk_enable, not _Z10clk_enablev. */
extern "C" {

/* Set every gate field of CCGR0..CCGR6 to 3 (clock on in all modes).
 * Whole-word stores, no read: the old gate settings do not matter. */
void clk_enable(void)
{
    CCM->CCGR0 = 0xFFFFFFFFU;
    CCM->CCGR1 = 0xFFFFFFFFU;
    CCM->CCGR2 = 0xFFFFFFFFU;
    CCM->CCGR3 = 0xFFFFFFFFU;
    CCM->CCGR4 = 0xFFFFFFFFU;
    CCM->CCGR5 = 0xFFFFFFFFU;
    CCM->CCGR6 = 0xFFFFFFFFU;
}

/* Route both LED pads to GPIO4, make each pin an output and drive it low.
 * The red pin is finished before the green pad is touched; each bit is its
 * own read-modify-write, so the other pins of the port keep their settings. */
void led_init(void)
{
    IOMUXC_SetPinMux(IOMUXC_NAND_DATA04_GPIO4_IO06, 0U);
    GPIO_PORT_RED->GDIR |= (1U << GPIO_PIN_RED);
    GPIO_PORT_RED->DR &= ~(1U << GPIO_PIN_RED);

    IOMUXC_SetPinMux(IOMUXC_NAND_DATA05_GPIO4_IO07, 0U);
    GPIO_PORT_GREEN->GDIR |= (1U << GPIO_PIN_GREEN);
    GPIO_PORT_GREEN->DR &= ~(1U << GPIO_PIN_GREEN);
}

/* On pattern: red low, then green high. */
void led_on(void)
{
    GPIO_PORT_RED->DR &= ~(1U << GPIO_PIN_RED);
    GPIO_PORT_GREEN->DR |= (1U << GPIO_PIN_GREEN);
}

/* Off pattern: red high, then green low. */
void led_off(void)
{
    GPIO_PORT_RED->DR |= (1U << GPIO_PIN_RED);
    GPIO_PORT_GREEN->DR &= ~(1U << GPIO_PIN_GREEN);
}

/* n empty passes. n is volatile so each check loads and stores it in the
 * stack frame: the loop cannot be folded away and its length is a count. */
void delay_short(volatile uint32_t n)
{
    while (n--)
    {
    }
}

/* n calls of delay_short(INNER_WAIT). */
void delay(volatile uint32_t n)
{
    while (n--)
    {
        delay_short(INNER_WAIT);
    }
}

} /* extern "C" */

/* Entered from the reset entry in Supervisor mode, Thumb state, with the
 * stack at its top; never returns. */
int main(void)
{
    clk_enable();
    led_init();

    while (1)
    {
        led_off();
        delay(BLINK_WAIT);
        led_on();
        delay(BLINK_WAIT);
    }
}
