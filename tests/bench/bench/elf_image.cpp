/*
 * Reads an ARM ELF through ElfFile into an ElfImage: the header checks, the one loadable segment's
 * addresses and file bytes, and a name-to-symbol map. Lookups and word reads then work on that
 * copy, not on the file.
 */
#include "elf_image.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "elf_file.h"

namespace bench {

ElfImage ElfImage::load(const std::string& path) {
    const ElfFile file(path);
    ElfImage img;
    img.path_ = path;

    const GElf_Ehdr& eh = file.header();
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_ARM)
        throw std::runtime_error("not a 32-bit ARM image: " + path);
    img.entry_ = static_cast<uint32_t>(eh.e_entry);

    // Each PT_LOAD overwrites segment_, so only the count check afterwards keeps a second segment
    // from being taken silently.
    int loads = 0;
    const auto& headers = file.program_headers();
    for (size_t i = 0; i < headers.size(); ++i) {
        const GElf_Phdr& ph = headers[i];
        if (ph.p_type != PT_LOAD) continue;
        ++loads;
        img.segment_.vaddr = static_cast<uint32_t>(ph.p_vaddr);
        img.segment_.paddr = static_cast<uint32_t>(ph.p_paddr);
        img.segment_.flags = static_cast<uint32_t>(ph.p_flags);
        img.segment_.memsz = static_cast<uint32_t>(ph.p_memsz);
        img.segment_.bytes = file.segment_bytes(i);
    }
    if (loads != 1)
        throw std::runtime_error("expected exactly one PT_LOAD segment, found " + std::to_string(loads));

    // Nameless entries are skipped. Between two locals, or two globals, of one name, the later
    // entry wins.
    for (const ElfSymbol& s : file.symbols()) {
        if (s.name.empty()) continue;
        Symbol sym{static_cast<uint32_t>(s.value), static_cast<uint32_t>(s.size), s.type == STT_FUNC};
        // Prefer a global definition over a local one of the same name.
        if (!img.symbols_.count(s.name) || s.bind == STB_GLOBAL) img.symbols_[s.name] = sym;
    }
    if (img.symbols_.empty()) throw std::runtime_error("image has no symbol table: " + path);
    return img;
}

std::optional<Symbol> ElfImage::symbol(const std::string& name) const {
    auto it = symbols_.find(name);
    if (it == symbols_.end()) return std::nullopt;
    return it->second;
}

uint32_t ElfImage::address_of(const std::string& name) const {
    auto s = symbol(name);
    if (!s) throw std::runtime_error("image " + path_ + " has no symbol " + name);
    return s->value;
}

uint32_t ElfImage::word_at(uint32_t addr) const {
    // An address below vaddr wraps to a large offset, and the first test rejects it. E.g. vaddr
    // 0x87800000 with 0x100 bytes: 0x878000FC reads bytes 0xFC..0xFF, while 0x878000FD throws.
    uint32_t off = addr - segment_.vaddr;
    if (addr < segment_.vaddr || off + 4 > segment_.bytes.size())
        throw std::runtime_error("address outside the segment");
    uint32_t w;
    std::memcpy(&w, segment_.bytes.data() + off, 4);
    return w;
}

std::string image_path() {
    // A non-empty environment value wins; an empty or unset one falls back to the configured
    // BLINK_ELF_PATH.
    if (const char* p = std::getenv("BLINK_BENCH_ELF"); p && *p) return p;
    return BLINK_ELF_PATH;
}

}  // namespace bench
