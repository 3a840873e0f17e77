// A board on the bench: the image loaded at its link address on a fresh
// core, with the register model, entry hooks on every application function
// and the stack watch attached.
#pragma once

#include <string>

#include "core.h"
#include "elf_image.h"
#include "entry_hooks.h"
#include "register_model.h"
#include "stack_watch.h"

namespace bench {

struct Bench {
    // 'extra_copy_at' (0: none) places a second copy of the segment there.
    explicit Bench(const std::string& elf = image_path(), uint32_t extra_copy_at = 0);

    ElfImage image;
    Core core;
    RegisterModel regs;
    EntryHooks hooks;
    StackWatch stack;

    uint32_t entry_of(const std::string& fn) const { return image.address_of(fn) & ~1u; }
};

}  // namespace bench
