// One recorded register access, and helpers to write expected traces.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace bench {

enum class Dir { Read, Write };

// A size is kept so that byte or halfword accesses are distinguished from word accesses.
struct Access {
    Dir dir;
    uint32_t addr;
    uint32_t value;
    unsigned size = 4;
    // Size is compared too, so a byte access never equals a word access in an expected trace.
    bool operator==(const Access& o) const {
        return dir == o.dir && addr == o.addr && value == o.value && size == o.size;
    }
};

using Trace = std::vector<Access>;

// R and W build word-sized accesses for writing expected traces.
inline Access R(uint32_t addr, uint32_t value) { return {Dir::Read, addr, value, 4}; }
inline Access W(uint32_t addr, uint32_t value) { return {Dir::Write, addr, value, 4}; }

std::ostream& operator<<(std::ostream& os, const Access& a);

}  // namespace bench
