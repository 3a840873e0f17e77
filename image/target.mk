# Build target of the blink image: the flags of each object, in one place.
#
# Core: Cortex-A7 (ARMv7-A), little-endian, VFPv3 with NEON.
# The FPU is never switched on, so no object may contain a floating-point or
# NEON instruction; the hard-float ABI only fixes the calling convention.

CROSS   ?= arm-none-eabi-
CXX_ARM := $(CROSS)g++
AS_ARM  := $(CROSS)gcc
LD_ARM  := $(CROSS)ld
OBJCOPY := $(CROSS)objcopy
OBJDUMP := $(CROSS)objdump

# Processor and calling convention, shared by both objects.
TARGET_FLAGS := \
    -mcpu=cortex-a7 \
    -mfpu=neon \
    -mfloat-abi=hard

# The application (src/main.cpp): Thumb-2, no optimisation, best debugging.
APP_FLAGS := \
    $(TARGET_FLAGS) \
    -mthumb \
    -O0 \
    -g3 \
    -std=c++17 \
    -ffreestanding \
    -fno-exceptions \
    -fno-rtti \
    -fno-unwind-tables \
    -fno-asynchronous-unwind-tables \
    -fno-threadsafe-statics \
    -ffunction-sections \
    -fdata-sections \
    -Wall -Wextra -Werror \
    -DCPU_MCIMX6Y2CVM05=1 \
    -DARCH=arm \
    -Ichip \
    -include image/cortex_a7.h

# The reset entry (src/start.S): ARM instructions, line table only.
START_FLAGS := \
    $(TARGET_FLAGS) \
    -marm \
    -g

# The link: our own description, no start files, no libraries.
LINK_FLAGS := \
    -T image/blink.ld \
    -nostdlib \
    -z max-page-size=0x10000 \
    --build-id=none
