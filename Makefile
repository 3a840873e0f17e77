# Front door of the blink firmware.
#
#   make          build build/blink.elf, blink.bin, blink.map, blink.lst
#   make run      boot the image on the emulated board and watch the LED pins
#   make test     build, run every test
#   make bench    print the image's figures (size, stack, instructions, speed)
#   make pace     measure the viewer's pace at every --mips rate (12 minutes)
#   make clean    remove build/
#
# Each of the first four starts by installing the Debian packages that it
# uses and that are missing (tools/install-deps image, run or test; as root).
# NO_INSTALL=1 skips that step, on a machine that has the tools on PATH.
# The targets after the package step are firmware (the image), viewer
# (the image and ledview), host (the image and every host program) and
# figures (the image and the figures program).

BUILD ?= build
include image/target.mk

IMAGE := $(BUILD)/blink
OBJS  := $(BUILD)/start.o $(BUILD)/main.o   # link order: reset entry first
HOST  := $(BUILD)/host

# The image's absolute path, for the host programs. Given to the shell
# through the environment, so that a folder name with spaces stays whole.
export BLINK_ELF_PATH := $(if $(filter /%,$(IMAGE)),,$(CURDIR)/)$(IMAGE).elf

.PHONY: all run test bench clean firmware viewer host figures \
    packages-image packages-run packages-test build-owner toolchain host-tools \
    viewer-configured tests-configured pace pace-programs
.DELETE_ON_ERROR:

all: packages-image
	@$(MAKE) --no-print-directory firmware

run: packages-run
	@$(MAKE) --no-print-directory viewer
	$(HOST)/tools/ledview/ledview --elf $(IMAGE).elf $(ARGS)

test: packages-test
	@$(MAKE) --no-print-directory host
	cd $(HOST) && ctest --output-on-failure -j$$(nproc) $(CTEST_ARGS)

bench: packages-test
	@$(MAKE) --no-print-directory figures
	$(HOST)/tests/bench/blink_figures $(IMAGE).elf

packages-image packages-run packages-test:
ifneq ($(NO_INSTALL),1)
	@tools/install-deps $(patsubst packages-%,%,$@)
endif

# The image. Every output depends on the files whose text decides how it is
# made: the sources, the link description, and the flags and recipes.
RECIPES := Makefile image/target.mk

firmware: $(IMAGE).elf $(IMAGE).bin $(IMAGE).lst

$(BUILD)/start.o: src/start.S $(RECIPES) | $(BUILD) toolchain
	$(AS_ARM) $(START_FLAGS) -c $< -o $@

$(BUILD)/main.o: src/main.cpp $(wildcard chip/*.h) image/cortex_a7.h $(RECIPES) | $(BUILD) toolchain
	$(CXX_ARM) $(APP_FLAGS) -c $< -o $@

$(IMAGE).elf: $(OBJS) image/blink.ld $(RECIPES) | toolchain
	$(LD_ARM) $(LINK_FLAGS) -Map=$(IMAGE).map -o $@ $(OBJS)

# The segment's raw bytes, for a loader that copies them to 0x87800000.
$(IMAGE).bin: $(IMAGE).elf $(RECIPES) | toolchain
	$(OBJCOPY) -O binary $< $@

$(IMAGE).lst: $(IMAGE).elf $(RECIPES) | toolchain
	$(OBJDUMP) -d -S $< > $@

$(BUILD): | build-owner
	mkdir -p $@

# After a build by root, a normal user cannot write root's files in
# $(BUILD); say whose they are rather than fail on the first one.
build-owner:
	@if [ "$$(id -u)" -ne 0 ] && [ -e $(BUILD) ]; then \
	    f=$$(find $(BUILD) ! -user "$$(id -u)" -print -quit 2>/dev/null); \
	    if [ -n "$$f" ]; then \
	        echo "make: $$f belongs to $$(stat -c %U "$$f"), not to $$(id -un):" \
	            "remove $(BUILD) as $$(stat -c %U "$$f") (make clean), or build elsewhere with BUILD=DIR" >&2; \
	        exit 1; \
	    fi; \
	fi

# Name the missing tool rather than fail on it halfway through.
toolchain:
	@tools/check-tool $(CXX_ARM) gcc-arm-none-eabi
	@for t in $(LD_ARM) $(OBJCOPY) $(OBJDUMP); do tools/check-tool $$t binutils-arm-none-eabi || exit 1; done

host-tools:
	@tools/check-tool cmake cmake
	@tools/check-tool ninja ninja-build

# Host programs (the viewer, the test benches), built by CMake with Ninja in
# $(HOST). BLINK_TESTS=OFF builds the viewer alone, without the test
# libraries; ON builds everything. $(HOST)/configure-args records the
# arguments: CMake runs from here when they must change, after that Ninja
# re-runs it by itself when a CMakeLists.txt changes. A $(HOST) made for
# another image path, or not by Ninja, is started afresh (CMake cannot move
# a build or switch its generator in place); one made for the viewer alone
# gains the tests in place; one with the tests serves the viewer as it is.
#
# $(call configure_host,TESTS): TESTS is ON when the tests are needed.
define configure_host
@base="-G Ninja -DBLINK_ELF=$$BLINK_ELF_PATH"; \
	if [ ! -f $(HOST)/build.ninja ] || [ "$$(sed -n 1p $(HOST)/configure-args 2>/dev/null)" != "$$base" ]; then \
	    echo "configuring host programs in $(HOST)"; \
	    rm -rf $(HOST); \
	    tests=$(1); \
	elif [ $(1) = ON ] && [ "$$(sed -n 2p $(HOST)/configure-args)" != "-DBLINK_TESTS=ON" ]; then \
	    echo "configuring the tests in $(HOST)"; \
	    tests=ON; \
	else \
	    exit 0; \
	fi; \
	cmake -S . -B $(HOST) -G Ninja "-DBLINK_ELF=$$BLINK_ELF_PATH" -DBLINK_TESTS=$$tests \
	    > $(BUILD)/host-configure.log || { cat $(BUILD)/host-configure.log; exit 1; }; \
	printf '%s\n' "$$base" "-DBLINK_TESTS=$$tests" > $(HOST)/configure-args
endef

viewer-configured: host-tools | $(BUILD)
	$(call configure_host,OFF)

tests-configured: host-tools | $(BUILD)
	$(call configure_host,ON)

# Builds the named host programs (Ninja targets), showing the log on failure.
build_host = echo "building host programs ($(1)) in $(HOST)"; \
    ninja -C $(HOST) $(1) > $(BUILD)/host-build.log || \
    { cat $(BUILD)/host-build.log; exit 1; }

viewer: firmware viewer-configured
	@$(call build_host,ledview)

host: firmware tests-configured
	@$(call build_host,all)

figures: firmware tests-configured
	@$(call build_host,blink_figures)

pace-programs: firmware tests-configured
	@$(call build_host,ledview blink_figures)

# A benchmark, not a test: PACE_SECONDS per rate (60 by default), on a quiet
# machine.
pace: packages-test
	@$(MAKE) --no-print-directory pace-programs
	tools/pace-bench $(HOST)/tools/ledview/ledview $(IMAGE).elf $(HOST)/tests/bench/blink_figures $(PACE_SECONDS)

clean:
	rm -rf $(BUILD)
