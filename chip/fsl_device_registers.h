/* Selects the device header for the chip part named on the command line. */
#ifndef FSL_DEVICE_REGISTERS_H_
#define FSL_DEVICE_REGISTERS_H_

#if defined(CPU_MCIMX6Y2CVM05)
#define MCIMX6Y2_SERIES
#include "MCIMX6Y2.h"
#include "MCIMX6Y2_features.h"
#else
#error "No chip part selected: define CPU_MCIMX6Y2CVM05"
#endif

#endif /* FSL_DEVICE_REGISTERS_H_ */
