// Disassembly of an executable section with capstone, ARM or Thumb as the
// mapping symbols ($a, $t, $d) of the symbol table say, and the rules that
// the image's code must keep. Each rule returns what breaks it, so a test
// can print the offending instructions.
#pragma once

#include "elf_file.h"

#include <capstone/capstone.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum class InstructionSet { Arm, Thumb };

// Code between a function symbol's start and its end. The reset entry is a
// global label with no size, so a label's end is the next function, label,
// data mapping symbol or the section's end.
struct CodeFunction {
    std::string name;
    uint64_t begin = 0;
    uint64_t end = 0;
    bool contains(uint64_t address) const { return address >= begin && address < end; }
};

struct Instruction {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
    InstructionSet set = InstructionSet::Arm;
    std::string text;      // mnemonic and operands as capstone prints them
    std::string function;  // the function that holds it, empty if none
    unsigned id = ARM_INS_INVALID;
    std::vector<uint8_t> groups;
    std::vector<uint16_t> registers;  // every register read or written
    bool memory_operand = false;
    bool writes_pc = false;
    std::optional<uint64_t> direct_target;    // immediate branch or call
    std::optional<uint64_t> literal_address;  // PC-relative load
    bool loads_from_stack = false;            // base register SP (pop-like)
    bool pc_in_register_list = false;         // pop/ldm {..., pc}
    bool branches_to_lr = false;              // bx lr

    bool in_group(uint8_t group) const;
    bool uses_register(uint16_t reg) const;
};

struct Finding {
    uint64_t address = 0;
    std::string text;
    std::string reason;
};

// One line per finding, for a test's failure message.
std::string describe(const std::vector<Finding>& findings);

struct CodeScan {
    ElfSection section;
    std::vector<CodeFunction> functions;
    std::vector<Instruction> instructions;
    std::vector<Finding> undecodable;  // bytes in $a/$t ranges that are no instruction

    // 'a', 't' or 'd' from the mapping symbol in force at `address`; 0 if none.
    char mapping_at(uint64_t address) const;
    const CodeFunction* function_at(uint64_t address) const;
    const CodeFunction* function_starting_at(uint64_t address) const;

    struct MappingRange {
        uint64_t begin;
        uint64_t end;
        char kind;
    };
    std::vector<MappingRange> mapping;
};

// Throws std::runtime_error if the section is missing or capstone fails to open.
CodeScan scan_code(const ElfFile& file, const std::string& section_name = ".text");

// Floating-point or Advanced SIMD, coprocessor access, divide, exclusive
// access, barriers, wait/event hints, exception-generating instructions and
// the multiprocessing/TrustZone/virtualization extensions.
std::vector<Finding> forbidden_instructions(const CodeScan& scan);

// MRS, MSR, CPS, SRS, RFE and SETEND anywhere but in `allowed_functions`.
std::vector<Finding> status_register_access_outside(const CodeScan& scan,
                                                    const std::set<std::string>& allowed_functions);

// Loads and stores that are not 32-bit word accesses (byte, halfword,
// doubleword, exclusive, table branch, preload, FP/SIMD transfers).
std::vector<Finding> non_word_memory_accesses(const CodeScan& scan);

// Branches and calls whose target leaves the section, lands neither on a
// function start nor inside the branching function, arrives in the wrong
// instruction set, or cannot be known from the image alone.
std::vector<Finding> stray_branches(const CodeScan& scan);

// ARM instructions outside `arm_functions`, Thumb instructions inside them,
// and anything outside every function but zero alignment padding.
std::vector<Finding> instruction_set_mismatches(const CodeScan& scan, const std::set<std::string>& arm_functions);
