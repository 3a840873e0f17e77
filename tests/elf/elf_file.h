// The parts of an ELF file that the image checks and the behaviour bench look
// at, read once with libelf (gelf) and then held in memory.
#pragma once

#include <gelf.h>

#include <cstdint>
#include <string>
#include <vector>

struct ElfSection {
    size_t index = 0;
    std::string name;
    GElf_Shdr header{};
    std::vector<uint8_t> bytes;  // empty for SHT_NOBITS

    bool allocated() const { return (header.sh_flags & SHF_ALLOC) != 0; }
    bool writable() const { return (header.sh_flags & SHF_WRITE) != 0; }
    bool executable() const { return (header.sh_flags & SHF_EXECINSTR) != 0; }
    bool contains(uint64_t address, uint64_t length = 1) const
    {
        return address >= header.sh_addr && address + length <= header.sh_addr + header.sh_size;
    }
    // Little-endian word at `address`; throws if it is not inside the section.
    uint32_t word_at(uint64_t address) const;
};

struct ElfSymbol {
    std::string name;
    uint64_t value = 0;
    uint64_t size = 0;
    unsigned type = STT_NOTYPE;  // GELF_ST_TYPE
    unsigned bind = STB_LOCAL;   // GELF_ST_BIND
    size_t section_index = 0;    // st_shndx
};

class ElfFile {
public:
    // Throws std::runtime_error with the path and libelf's reason.
    explicit ElfFile(const std::string& path);

    const std::string& path() const { return path_; }
    const GElf_Ehdr& header() const { return header_; }
    const std::vector<GElf_Phdr>& program_headers() const { return program_headers_; }
    // The file bytes of program header i (p_filesz of them), as a loader copies them.
    const std::vector<uint8_t>& segment_bytes(size_t i) const { return segment_bytes_.at(i); }
    const std::vector<ElfSection>& sections() const { return sections_; }
    const std::vector<ElfSymbol>& symbols() const { return symbols_; }

    // nullptr when there is none.
    const ElfSection* section(const std::string& name) const;
    // Every symbol of that name (local names such as $t repeat).
    std::vector<const ElfSymbol*> symbols_named(const std::string& name) const;
    // The one symbol of that name; throws if there is none or more than one.
    const ElfSymbol& unique_symbol(const std::string& name) const;

private:
    std::string path_;
    GElf_Ehdr header_{};
    std::vector<GElf_Phdr> program_headers_;
    std::vector<std::vector<uint8_t>> segment_bytes_;  // one per program header
    std::vector<ElfSection> sections_;
    std::vector<ElfSymbol> symbols_;
};
