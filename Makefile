# Front door of the blink firmware.
#
#   make          build build/blink.elf, blink.bin, blink.map, blink.lst
#   make run      boot the image on the emulated board and watch the LED pins
#   make test     install what is missing, build, run every test
#   make bench    print the image's figures (size, stack, instructions, speed)
#   make pace     measure the viewer's pace at every --mips rate (12 minutes)
#   make clean    remove build/

BUILD ?= build
include image/target.mk

IMAGE := $(BUILD)/blink
OBJS  := $(BUILD)/start.o $(BUILD)/main.o   # link order: reset entry first
HOST  := $(BUILD)/host

.PHONY: all deps toolchain firmware host-configure host run test bench pace clean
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

# Host programs (the test benches and the LED viewer), built by CMake with
# Ninja in $(HOST). CMake runs from here only when $(HOST) has no build.ninja
# or was configured with other arguments than these; after that Ninja re-runs
# it by itself when a CMakeLists.txt changes. Such a $(HOST) is started
# afresh: CMake refuses to switch one made by its Makefile generator (which
# has no configure-args) to Ninja in place.
HOST_CONFIG := -G Ninja -DBLINK_ELF=$(abspath $(IMAGE).elf)

host-configure: deps
	$(MAKE) --no-print-directory firmware
	@command -v cmake > /dev/null || \
	    { echo "cmake not found: run tools/install-deps (Debian package cmake)" >&2; exit 1; }
	@command -v ninja > /dev/null || \
	    { echo "ninja not found: run tools/install-deps (Debian package ninja-build)" >&2; exit 1; }
	@if [ ! -f $(HOST)/build.ninja ] || \
	    [ "$$(cat $(HOST)/configure-args 2>/dev/null)" != "$(HOST_CONFIG)" ]; then \
	    echo "configuring host programs in $(HOST)"; \
	    rm -rf $(HOST); \
	    cmake -S . -B $(HOST) $(HOST_CONFIG) > $(BUILD)/host-configure.log || \
	        { cat $(BUILD)/host-configure.log; exit 1; }; \
	    echo "$(HOST_CONFIG)" > $(HOST)/configure-args; \
	fi

# Builds the named host programs (Ninja targets), showing the log on failure.
build_host = echo "building host programs ($(1)) in $(HOST)"; \
    ninja -C $(HOST) $(1) > $(BUILD)/host-build.log || \
    { cat $(BUILD)/host-build.log; exit 1; }

host: host-configure
	@$(call build_host,all)

# The viewer alone: running it needs no test program.
run: host-configure
	@$(call build_host,ledview)
	$(HOST)/tools/ledview/ledview --elf $(IMAGE).elf $(ARGS)

test: host
	cd $(HOST) && ctest --output-on-failure -j$$(nproc) $(CTEST_ARGS)

bench: host-configure
	@$(call build_host,blink_figures)
	$(HOST)/tests/bench/blink_figures $(IMAGE).elf

# A benchmark, not a test: PACE_SECONDS per rate (60 by default), on a quiet
# machine.
pace: host-configure
	@$(call build_host,ledview blink_figures)
	tools/pace-bench $(HOST)/tools/ledview/ledview $(IMAGE).elf $(HOST)/tests/bench/blink_figures $(PACE_SECONDS)

clean:
	rm -rf $(BUILD)
