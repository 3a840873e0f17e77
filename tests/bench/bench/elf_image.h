// The linked firmware image as the loader sees it (read through ElfFile):
// the one PT_LOAD segment (bytes and load address), the entry point and the
// symbols by name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Segment {
    uint32_t vaddr = 0;
    uint32_t paddr = 0;
    uint32_t flags = 0;   // PF_R | PF_W | PF_X
    uint32_t memsz = 0;
    std::vector<uint8_t> bytes;  // file contents of the segment (filesz bytes)
};

struct Symbol {
    uint32_t value = 0;  // for Thumb functions bit 0 is set
    uint32_t size = 0;
    bool is_func = false;
};

class ElfImage {
public:
    // Reads the ELF file; throws std::runtime_error on anything unexpected
    // (not 32-bit ARM, not exactly one loadable segment, no symbol table).
    static ElfImage load(const std::string& path);

    const std::string& path() const { return path_; }
    const Segment& segment() const { return segment_; }
    uint32_t entry() const { return entry_; }

    std::optional<Symbol> symbol(const std::string& name) const;
    // Symbol value; throws if the image does not define the name.
    uint32_t address_of(const std::string& name) const;

    // Little-endian word of the segment at a run-time address.
    uint32_t word_at(uint32_t addr) const;

private:
    std::string path_;
    Segment segment_;
    uint32_t entry_ = 0;
    std::map<std::string, Symbol> symbols_;
};

// The image under test: $BLINK_BENCH_ELF if set (to try a modified build),
// otherwise the path the build was configured with.
std::string image_path();

}  // namespace bench
