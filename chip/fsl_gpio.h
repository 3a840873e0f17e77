/* GPIO driver header. The firmware drives GPIO4 through GPIO_Type directly,
 * so this adds nothing beyond the common definitions. */
#ifndef FSL_GPIO_H_
#define FSL_GPIO_H_

#include "fsl_common.h"

#endif /* FSL_GPIO_H_ */
