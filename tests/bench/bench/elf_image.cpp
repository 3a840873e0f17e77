#include "elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

struct ElfFile {
    int fd = -1;
    Elf* elf = nullptr;
    explicit ElfFile(const std::string& path) {
        if (elf_version(EV_CURRENT) == EV_NONE)
            throw std::runtime_error("libelf: version mismatch");
        fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) throw std::runtime_error("cannot open image " + path);
        elf = elf_begin(fd, ELF_C_READ, nullptr);
        if (!elf || elf_kind(elf) != ELF_K_ELF)
            throw std::runtime_error("not an ELF file: " + path);
    }
    ~ElfFile() {
        if (elf) elf_end(elf);
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
    ElfFile file(path);
    ElfImage img;
    img.path_ = path;

    GElf_Ehdr eh;
    if (!gelf_getehdr(file.elf, &eh)) throw std::runtime_error("no ELF header in " + path);
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_ARM)
        throw std::runtime_error("not a 32-bit ARM image: " + path);
    img.entry_ = static_cast<uint32_t>(eh.e_entry);

    size_t nph = 0;
    elf_getphdrnum(file.elf, &nph);
    int loads = 0;
    for (size_t i = 0; i < nph; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(file.elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD) continue;
        ++loads;
        size_t fsize = 0;
        const char* raw = elf_rawfile(file.elf, &fsize);
        if (!raw || ph.p_offset + ph.p_filesz > fsize)
            throw std::runtime_error("segment lies outside the file");
        img.segment_.vaddr = static_cast<uint32_t>(ph.p_vaddr);
        img.segment_.paddr = static_cast<uint32_t>(ph.p_paddr);
        img.segment_.flags = static_cast<uint32_t>(ph.p_flags);
        img.segment_.memsz = static_cast<uint32_t>(ph.p_memsz);
        img.segment_.bytes.assign(raw + ph.p_offset, raw + ph.p_offset + ph.p_filesz);
    }
    if (loads != 1)
        throw std::runtime_error("expected exactly one PT_LOAD segment, found " + std::to_string(loads));

    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(file.elf, scn)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
        Elf_Data* data = elf_getdata(scn, nullptr);
        size_t n = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (size_t i = 0; i < n; ++i) {
            GElf_Sym s;
            if (!gelf_getsym(data, static_cast<int>(i), &s)) continue;
            const char* name = elf_strptr(file.elf, sh.sh_link, s.st_name);
            if (!name || !*name) continue;
            Symbol sym{static_cast<uint32_t>(s.st_value), static_cast<uint32_t>(s.st_size),
                       GELF_ST_TYPE(s.st_info) == STT_FUNC};
            // Prefer a global definition over a local one of the same name.
            if (!img.symbols_.count(name) || GELF_ST_BIND(s.st_info) == STB_GLOBAL)
                img.symbols_[name] = sym;
        }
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
    uint32_t off = addr - segment_.vaddr;
    if (addr < segment_.vaddr || off + 4 > segment_.bytes.size())
        throw std::runtime_error("address outside the segment");
    uint32_t w;
    std::memcpy(&w, segment_.bytes.data() + off, 4);
    return w;
}

std::string image_path() {
    if (const char* p = std::getenv("BLINK_BENCH_ELF"); p && *p) return p;
    return BLINK_ELF_PATH;
}

}  // namespace bench
