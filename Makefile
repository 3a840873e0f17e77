# Front door of the blink firmware.
#
#   make          build build/blink.elf, blink.bin, blink.map, blink.lst
#   make run      boot the image on the emulated board and watch the LED pins
#   make test     install what is missing, build, run every test
#   make bench    print the image's figures (size, stack, instructions, speed)
#   make clean    remove build/

BUILD ?= build
include image/target.mk

IMAGE := $(BUILD)/blink
OBJS  := $(BUILD)/start.o $(BUILD)/main.o   # link order: reset entry first
HOST  := $(BUILD)/host

.PHONY: all deps toolchain firmware host run test bench clean
.DELETE_ON_ERROR:

all: deps
	$(MAKE) --no-print-directory firmware

firmware: $(IMAGE).elf $(IMAGE).bin $(IMAGE).lst

$(BUILD)/start.o: src/start.S | $(BUILD) toolchain
	$(AS_ARM) $(START_FLAGS) -c $< -o $@

$(BUILD)/main.o: src/main.cpp $(wildcard chip/*.h) image/cortex_a7.h | $(BUILD) toolchain
	$(CXX_ARM) $(APP_FLAGS) -c $< -o $@

$(IMAGE).elf: $(OBJS) image/blink.ld
	$(LD_ARM) $(LINK_FLAGS) -Map=$(IMAGE).map -o $@ $(OBJS)

# The segment's raw bytes, for a loader that copies them to 0x87800000.
$(IMAGE).bin: $(IMAGE).elf
	$(OBJCOPY) -O binary $< $@

$(IMAGE).lst: $(IMAGE).elf
	$(OBJDUMP) -d -S $< > $@

$(BUILD):
	mkdir -p $@

$(BUILD)/main.o $(BUILD)/start.o: image/target.mk

deps:
	tools/install-deps

# Name the package rather than fail on a missing compiler halfway through.
toolchain:
	@command -v $(CXX_ARM) > /dev/null || \
	    { echo "$(CXX_ARM) not found: run tools/install-deps (Debian package gcc-arm-none-eabi)" >&2; exit 1; }

# Host programs: the test benches and the LED viewer.
host: deps
	$(MAKE) --no-print-directory firmware
	@echo "building host programs in $(HOST)"
	@cmake -S . -B $(HOST) -DBLINK_ELF=$(abspath $(IMAGE).elf) > $(BUILD)/host-configure.log || \
	    { cat $(BUILD)/host-configure.log; exit 1; }
	@cmake --build $(HOST) -j$$(nproc) > $(BUILD)/host-build.log || \
	    { cat $(BUILD)/host-build.log; exit 1; }

run: host
	$(HOST)/tools/ledview/ledview --elf $(IMAGE).elf $(ARGS)

test: host
	cd $(HOST) && ctest --output-on-failure -j$$(nproc) $(CTEST_ARGS)

bench: host
	$(HOST)/tests/bench/blink_figures $(IMAGE).elf

clean:
	rm -rf $(BUILD)
