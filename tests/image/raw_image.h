// blink.bin is what the loader copies to 0x87800000 and jumps into: it must
// be the image's one loadable segment, byte for byte, and nothing else (no
// hex records, no ELF headers, no padding).
#pragma once

#include "elf_file.h"

#include <string>

// What keeps the file at bin_path from being exactly the file bytes of elf's
// only PT_LOAD segment: a missing file, another size, or the first byte that
// differs. Empty when the two are the same.
std::string raw_image_differences(const ElfFile& elf, const std::string& bin_path);
