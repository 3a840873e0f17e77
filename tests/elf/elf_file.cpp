/*
 * Reads an ELF file through libelf into owned copies: the program headers with each segment's file
 * bytes, every section with its header, name and raw bytes, and every entry of each SHT_SYMTAB
 * table. All reading happens in the constructor; the descriptor and the libelf handle are released
 * when it returns or throws, so the lookups only scan vectors. The lookups return pointers and
 * references into those vectors, which stay valid as long as the ElfFile does. Every load error
 * throws std::runtime_error prefixed with the path.
 */
#include "elf_file.h"

#include <fcntl.h>
#include <libelf.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Adds libelf's message for its last error when it gives one, so a caller sees both what step
// failed and why.
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    const char* reason = elf_errmsg(-1);
    throw std::runtime_error(path + ": " + what + (reason != nullptr ? std::string(": ") + reason : ""));
}

// The descriptor is held through a unique_ptr so it is closed on every exit from the constructor,
// including throws. It is declared before the libelf guard, so elf_end runs before close.
struct FileCloser {
    void operator()(const int* fd) const
    {
        close(*fd);
        delete fd;
    }
};

struct ElfCloser {
    void operator()(Elf* elf) const { elf_end(elf); }
};

}  // namespace

// Builds the word little-endian from the section's bytes: bytes 18 00 20 80 give 0x80200018. The
// size check makes a section with no copied bytes, such as SHT_NOBITS, throw instead of reading
// past the vector.
uint32_t ElfSection::word_at(uint64_t address) const
{
    if (!contains(address, 4) || bytes.size() < header.sh_size) {
        std::ostringstream message;
        message << "no word at 0x" << std::hex << address << " in " << name;
        throw std::out_of_range(message.str());
    }
    const size_t at = address - header.sh_addr;
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

ElfFile::ElfFile(const std::string& path) : path_(path)
{
    // libelf requires elf_version before any other call; EV_NONE means it cannot handle the
    // current version.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        fail(path, "libelf is too old");
    }
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        throw std::runtime_error(path + ": cannot open");
    }
    std::unique_ptr<const int, FileCloser> fd_guard(new int(fd));
    std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ, nullptr));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        fail(path, "not an ELF file");
    }
    if (gelf_getehdr(elf.get(), &header_) == nullptr) {
        fail(path, "no ELF header");
    }

    size_t phnum = 0;
    if (elf_getphdrnum(elf.get(), &phnum) != 0) {
        fail(path, "bad program header count");
    }
    size_t file_size = 0;
    // The whole file image belongs to the libelf handle, so each segment's bytes are copied out
    // before the handle ends. Only p_filesz bytes are kept, not p_memsz.
    const char* raw = elf_rawfile(elf.get(), &file_size);
    for (size_t i = 0; i < phnum; ++i) {
        GElf_Phdr phdr{};
        if (gelf_getphdr(elf.get(), int(i), &phdr) == nullptr) {
            fail(path, "bad program header");
        }
        // Written as a subtraction so that a huge p_offset plus p_filesz cannot wrap around and
        // pass the check.
        if (raw == nullptr || phdr.p_offset > file_size || phdr.p_filesz > file_size - phdr.p_offset) {
            throw std::runtime_error(path + ": segment " + std::to_string(i) + " lies outside the file");
        }
        program_headers_.push_back(phdr);
        segment_bytes_.emplace_back(raw + phdr.p_offset, raw + phdr.p_offset + phdr.p_filesz);
    }

    size_t shstrndx = 0;
    if (elf_getshdrstrndx(elf.get(), &shstrndx) != 0) {
        fail(path, "no section name table");
    }
    // Starting elf_nextscn from nullptr skips section 0, so sections_ has no entry for it.
    for (Elf_Scn* scn = elf_nextscn(elf.get(), nullptr); scn != nullptr; scn = elf_nextscn(elf.get(), scn)) {
        ElfSection section;
        section.index = elf_ndxscn(scn);
        if (gelf_getshdr(scn, &section.header) == nullptr) {
            fail(path, "bad section header");
        }
        const char* name = elf_strptr(elf.get(), shstrndx, section.header.sh_name);
        section.name = name != nullptr ? name : "";
        // elf_rawdata gives the bytes exactly as stored in the file; SHT_NOBITS sections have none
        // and keep an empty vector.
        if (section.header.sh_type != SHT_NOBITS) {
            Elf_Data* data = elf_rawdata(scn, nullptr);
            if (data != nullptr && data->d_buf != nullptr) {
                const auto* begin = static_cast<const uint8_t*>(data->d_buf);
                section.bytes.assign(begin, begin + data->d_size);
            }
        }
        // The count is sh_size / sh_entsize, or 0 when sh_entsize is 0. Entry 0, the null symbol,
        // is kept with an empty name. Symbol names come from the string table named by sh_link.
        if (section.header.sh_type == SHT_SYMTAB) {
            Elf_Data* data = elf_getdata(scn, nullptr);
            const size_t count = section.header.sh_entsize != 0 ? section.header.sh_size / section.header.sh_entsize : 0;
            for (size_t i = 0; data != nullptr && i < count; ++i) {
                GElf_Sym sym{};
                if (gelf_getsym(data, int(i), &sym) == nullptr) {
                    fail(path, "bad symbol");
                }
                const char* sym_name = elf_strptr(elf.get(), section.header.sh_link, sym.st_name);
                symbols_.push_back(ElfSymbol{sym_name != nullptr ? sym_name : "", sym.st_value, sym.st_size,
                                             unsigned(GELF_ST_TYPE(sym.st_info)),
                                             unsigned(GELF_ST_BIND(sym.st_info)), sym.st_shndx});
            }
        }
        sections_.push_back(std::move(section));
    }
}

// Linear scan; with duplicate names the first section wins, and nullptr means none.
const ElfSection* ElfFile::section(const std::string& name) const
{
    for (const ElfSection& section : sections_) {
        if (section.name == name) {
            return &section;
        }
    }
    return nullptr;
}

std::vector<const ElfSymbol*> ElfFile::symbols_named(const std::string& name) const
{
    std::vector<const ElfSymbol*> found;
    for (const ElfSymbol& symbol : symbols_) {
        if (symbol.name == name) {
            found.push_back(&symbol);
        }
    }
    return found;
}

// A name with zero or several entries throws, reporting the count found.
const ElfSymbol& ElfFile::unique_symbol(const std::string& name) const
{
    const std::vector<const ElfSymbol*> found = symbols_named(name);
    if (found.size() != 1) {
        throw std::runtime_error(path_ + ": expected one symbol '" + name + "', found " +
                                 std::to_string(found.size()));
    }
    return *found.front();
}
