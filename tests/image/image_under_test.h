// Which image the checks look at. By default the one the build was
// configured with (-DBLINK_ELF=...); `image_checks --elf=PATH` points the
// same checks at another build, e.g. a scratch tree with a planted fault.
// The objects start.o and main.o are read from the image's own folder.
#pragma once

#include "elf_file.h"

#include <string>

struct ImageUnderTest {
    std::string elf;         // absolute path of blink.elf
    std::string source_dir;  // project tree that the reproducibility check rebuilds

    std::string build_dir() const;        // folder of blink.elf
    std::string in_build_dir(const std::string& file) const;
};

ImageUnderTest& image_under_test();

// blink.elf, read once.
const ElfFile& blink_image();
