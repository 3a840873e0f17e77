/* i.MX 6ULL (MCIMX6Y2) features this firmware relies on. */
#ifndef MCIMX6Y2_FEATURES_H_
#define MCIMX6Y2_FEATURES_H_

/* GPIO ports 1 to 5; the LEDs sit on port 4. */
#define FSL_FEATURE_SOC_GPIO_COUNT (5)

#endif /* MCIMX6Y2_FEATURES_H_ */
