/* Common chip-support definitions: fixed-width types and the device registers. */
#ifndef FSL_COMMON_H_
#define FSL_COMMON_H_

#include <stdint.h>
#include "fsl_device_registers.h"

#endif /* FSL_COMMON_H_ */
