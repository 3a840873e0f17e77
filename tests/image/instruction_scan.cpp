/*
 * Builds a CodeScan of one section. The section's symbols give mapping ranges and function bounds,
 * and capstone then decodes each $a or $t range into Instruction records holding the facts the
 * rules test. Each rule walks the scan's instruction list and returns Findings. Each instruction
 * records its owning function's name at decode time, so the function list must be complete and
 * sorted before decoding starts. Lookups over ranges and functions are linear and return the first
 * match.
 */
#include "instruction_scan.h"

#include "instruction_id.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Mapping symbols are "$a", "$t", "$d", optionally followed by ".anything".
char mapping_kind(const std::string& name)
{
    // For example "$t" and "$d.x" give 't' and 'd', while "$x" or "$tx" give 0, which the caller
    // takes as an ordinary symbol.
    if (name.size() >= 2 && name[0] == '$' && (name[1] == 'a' || name[1] == 't' || name[1] == 'd') &&
        (name.size() == 2 || name[2] == '.')) {
        return name[1];
    }
    return 0;
}

class Disassembler {
public:
    explicit Disassembler(cs_mode mode)
    {
        // Throws rather than leaving an unusable handle; the header documents this exception.
        if (cs_open(CS_ARCH_ARM, mode, &handle_) != CS_ERR_OK) {
            throw std::runtime_error("capstone cannot open the ARM disassembler (libcapstone-dev)");
        }
        // Detail must be on: describe_insn reads insn.detail for groups and operands, and
        // cs_regs_access needs it.
        cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
        // One reusable buffer for cs_disasm_iter, freed in the destructor; copying is deleted so
        // that it is freed only once.
        insn_ = cs_malloc(handle_);
    }
    ~Disassembler()
    {
        cs_free(insn_, 1);
        cs_close(&handle_);
    }
    Disassembler(const Disassembler&) = delete;
    Disassembler& operator=(const Disassembler&) = delete;

    csh handle() const { return handle_; }
    cs_insn* insn() const { return insn_; }

private:
    csh handle_ = 0;
    cs_insn* insn_ = nullptr;
};

// Register facts come from two sources: cs_regs_access's read and written lists, then the operand
// list, so a register may appear in registers more than once.
Instruction describe_insn(csh handle, const cs_insn& insn, InstructionSet set)
{
    Instruction out;
    out.address = insn.address;
    out.bytes.assign(insn.bytes, insn.bytes + insn.size);
    out.set = set;
    out.text = std::string(insn.mnemonic) + (insn.op_str[0] != '\0' ? std::string(" ") + insn.op_str : "");
    // The stored id is the normalised one, while the branch and block-transfer tests below compare
    // capstone's own insn.id.
    out.id = instruction_id(insn, set);
    const cs_detail& detail = *insn.detail;
    out.groups.assign(detail.groups, detail.groups + detail.groups_count);

    cs_regs read{}, written{};
    uint8_t read_count = 0, written_count = 0;
    // If the access query fails, registers and writes_pc still come from the operand loop below.
    if (cs_regs_access(handle, &insn, read, &read_count, written, &written_count) == CS_ERR_OK) {
        out.registers.insert(out.registers.end(), read, read + read_count);
        out.registers.insert(out.registers.end(), written, written + written_count);
        out.writes_pc = std::find(written, written + written_count, ARM_REG_PC) != written + written_count;
    }

    const cs_arm& arm = detail.arm;
    // Only these ids have an immediate operand taken as a branch target; immediates of other
    // instructions are ignored.
    const bool is_branch = insn.id == ARM_INS_B || insn.id == ARM_INS_BL || insn.id == ARM_INS_BLX ||
                           insn.id == ARM_INS_BX || insn.id == ARM_INS_CBZ || insn.id == ARM_INS_CBNZ;
    const bool is_block_transfer = insn.id == ARM_INS_POP || insn.id == ARM_INS_LDM ||
                                   insn.id == ARM_INS_LDMDA || insn.id == ARM_INS_LDMDB ||
                                   insn.id == ARM_INS_LDMIB;
    for (int i = 0; i < arm.op_count; ++i) {
        const cs_arm_op& op = arm.operands[i];
        if (op.type == ARM_OP_REG) {
            out.registers.push_back(uint16_t(op.reg));
            if (op.reg == ARM_REG_PC && (op.access & CS_AC_WRITE)) {
                out.writes_pc = true;
            }
            if (op.reg == ARM_REG_PC && is_block_transfer) {
                out.pc_in_register_list = true;
            }
            if (op.reg == ARM_REG_LR && insn.id == ARM_INS_BX) {
                out.branches_to_lr = true;
            }
            // Any register operand of BX or BLX makes this an indirect branch, so the PC counts as
            // written whatever register is named.
            if (insn.id == ARM_INS_BX || insn.id == ARM_INS_BLX) {
                out.writes_pc = true;
            }
        } else if (op.type == ARM_OP_IMM && is_branch) {
            out.direct_target = uint32_t(op.imm);
            out.writes_pc = true;
        } else if (op.type == ARM_OP_MEM) {
            // Every load or store form with a memory operand sets this, which
            // non_word_memory_accesses relies on.
            out.memory_operand = true;
            out.registers.push_back(uint16_t(op.mem.base));
            if (op.mem.index != ARM_REG_INVALID) {
                out.registers.push_back(uint16_t(op.mem.index));
            }
            if (op.mem.base == ARM_REG_SP) {
                // Any SP-based memory operand, load or store, sets this; stray_branches then
                // treats a PC write of that instruction as a return.
                out.loads_from_stack = true;
            }
            if (op.mem.base == ARM_REG_PC && op.mem.index == ARM_REG_INVALID) {
                // The PC reads as the instruction's address + 8 (ARM) or + 4
                // rounded down to a word (Thumb).
                const uint64_t pc = set == InstructionSet::Arm ? insn.address + 8 : (insn.address + 4) & ~uint64_t(3);
                out.literal_address = pc + int64_t(op.mem.disp);
            }
        }
    }
    // A PC in a pop or ldm register list always loads the PC, whatever access flags its operand
    // carried.
    if (out.pc_in_register_list) {
        out.writes_pc = true;
    }
    return out;
}

bool is_padding(const Instruction& insn)
{
    // An instruction made only of zero bytes is taken as alignment padding, not as code.
    return std::all_of(insn.bytes.begin(), insn.bytes.end(), [](uint8_t b) { return b == 0; });
}

std::string hex(uint64_t value)
{
    std::ostringstream s;
    s << "0x" << std::hex << value;
    return s.str();
}

}  // namespace

bool Instruction::in_group(uint8_t group) const
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool Instruction::uses_register(uint16_t reg) const
{
    return std::find(registers.begin(), registers.end(), reg) != registers.end();
}

std::string describe(const std::vector<Finding>& findings)
{
    std::ostringstream s;
    for (const Finding& f : findings) {
        // Addresses print as eight zero-filled hex digits; std::dec switches back before the text.
        s << "  " << std::hex << std::setw(8) << std::setfill('0') << f.address << std::dec << "  " << f.text
          << "  -- " << f.reason << "\n";
    }
    return s.str();
}

char CodeScan::mapping_at(uint64_t address) const
{
    // The ranges built by scan_code do not overlap, so the first match is the only one; an address
    // before the first mapping symbol gives 0.
    for (const MappingRange& range : mapping) {
        if (address >= range.begin && address < range.end) {
            return range.kind;
        }
    }
    return 0;
}

const CodeFunction* CodeScan::function_at(uint64_t address) const
{
    // Functions are sorted by begin, so where bounds overlap the function that starts earliest is
    // returned.
    for (const CodeFunction& f : functions) {
        if (f.contains(address)) {
            return &f;
        }
    }
    return nullptr;
}

const CodeFunction* CodeScan::function_starting_at(uint64_t address) const
{
    for (const CodeFunction& f : functions) {
        // Compared with the even start address, because scan_code has already cleared the Thumb
        // bit.
        if (f.begin == address) {
            return &f;
        }
    }
    return nullptr;
}

CodeScan scan_code(const ElfFile& file, const std::string& section_name)
{
    const ElfSection* section = file.section(section_name);
    if (section == nullptr) {
        throw std::runtime_error(file.path() + ": no section " + section_name);
    }
    CodeScan scan;
    // The scan keeps its own ElfSection value, which the rules use for bounds checks and literal
    // words.
    scan.section = *section;
    const uint64_t section_begin = section->header.sh_addr;
    const uint64_t section_end = section_begin + section->header.sh_size;

    // Mapping symbols, in address order; each holds until the next one.
    std::map<uint64_t, char> marks;
    std::vector<const ElfSymbol*> labels;
    for (const ElfSymbol& sym : file.symbols()) {
        if (sym.section_index != section->index) {
            continue;
        }
        if (const char kind = mapping_kind(sym.name)) {
            // A later symbol at the same address replaces the kind of an earlier one.
            marks[sym.value] = kind;
        } else if (sym.type == STT_FUNC) {
            // Thumb function values have bit 0 set; clearing it gives the first byte, e.g.
            // 0x87800021 with size 16 covers 0x87800020 up to 0x87800030.
            const uint64_t begin = sym.value & ~uint64_t(1);
            scan.functions.push_back(CodeFunction{sym.name, begin, begin + sym.size});
        } else if (sym.type == STT_NOTYPE && sym.bind == STB_GLOBAL && sym.size == 0 && !sym.name.empty()) {
            labels.push_back(&sym);
        }
    }
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        const auto next = std::next(it);
        // For example, $a at 0x87800000 and $d at 0x87800018 give an ARM range up to 0x87800018,
        // then a data range to the section's end unless another mark follows.
        scan.mapping.push_back({it->first, next == marks.end() ? section_end : next->first, it->second});
    }

    // A global label (the reset entry) runs to the next function, label or
    // data. Local labels are places inside functions.
    for (const ElfSymbol* label : labels) {
        // For example, __start at 0x87800000, followed by $d at 0x87800018, ends there, so its
        // literal word belongs to no function.
        uint64_t end = section_end;
        for (const CodeFunction& f : scan.functions) {
            if (f.begin > label->value) end = std::min(end, f.begin);
        }
        for (const ElfSymbol* other : labels) {
            if (other->value > label->value) end = std::min(end, other->value);
        }
        for (const auto& [at, kind] : marks) {
            if (kind == 'd' && at > label->value) end = std::min(end, at);
        }
        scan.functions.push_back(CodeFunction{label->name, label->value, end});
    }
    // Sorting by begin fixes the order that function_at searches; decoding, which needs owners,
    // has to come after this.
    std::sort(scan.functions.begin(), scan.functions.end(),
              [](const CodeFunction& a, const CodeFunction& b) { return a.begin < b.begin; });

    Disassembler arm(CS_MODE_ARM);
    Disassembler thumb(CS_MODE_THUMB);
    // Bytes before the first mark are never decoded and are reported once; with no mapping symbols
    // at all, nothing is decoded or reported.
    if (!scan.mapping.empty() && scan.mapping.front().begin > section_begin) {
        scan.undecodable.push_back({section_begin, "", "bytes before the first mapping symbol"});
    }
    for (const CodeScan::MappingRange& range : scan.mapping) {
        if (range.kind == 'd') {
            continue;
        }
        const InstructionSet set = range.kind == 'a' ? InstructionSet::Arm : InstructionSet::Thumb;
        const Disassembler& d = set == InstructionSet::Arm ? arm : thumb;
        uint64_t address = range.begin;
        while (address < range.end) {
            // Each call restarts at address; cs_disasm_iter moves code, left and at past the
            // single instruction it decodes.
            const uint8_t* code = section->bytes.data() + (address - section_begin);
            size_t left = range.end - address;
            uint64_t at = address;
            if (cs_disasm_iter(d.handle(), &code, &left, &at, d.insn())) {
                Instruction insn = describe_insn(d.handle(), *d.insn(), set);
                const CodeFunction* owner = scan.function_at(insn.address);
                // The owner is looked up now, which is why the function list had to be final
                // before this loop.
                insn.function = owner != nullptr ? owner->name : "";
                scan.instructions.push_back(std::move(insn));
                address = at;
            } else {
                // On a decode failure, skip one ARM word or Thumb halfword, clipped to the range
                // end, and record the raw bytes; e.g. with 3 bytes left in an ARM range the step
                // is 3.
                const uint64_t step = std::min<uint64_t>(set == InstructionSet::Arm ? 4 : 2, range.end - address);
                std::ostringstream raw;
                for (uint64_t i = 0; i < step; ++i) {
                    // Bytes print in memory order, two hex digits each.
                    raw << std::hex << std::setw(2) << std::setfill('0') << int(code[i]);
                }
                scan.undecodable.push_back({address, raw.str(), "not a valid instruction"});
                address += step;
            }
        }
    }
    return scan;
}

// Each instruction is tried against the rules in order and reported under the first rule that
// matches, so it yields at most one finding. A rule matches by normalised id, by any of capstone's
// groups, or, for the FP rule only, by any FP or SIMD register among the instruction's registers.
std::vector<Finding> forbidden_instructions(const CodeScan& scan)
{
    struct Rule {
        const char* reason;
        std::set<unsigned> ids;
        std::set<uint8_t> groups;
        bool fp_or_simd_registers = false;  // also any use of s/d/q or an FP system register
    };
    // ERET and the wait hints can match by id here because instruction_id gives them their own ids
    // under capstone 5 as well.
    static const std::vector<Rule> rules = {
        {"floating-point or Advanced SIMD instruction (the FPU is never enabled)",
         {ARM_INS_VMRS, ARM_INS_VMSR},
         {ARM_GRP_VFP2, ARM_GRP_VFP3, ARM_GRP_VFP4, ARM_GRP_NEON, ARM_GRP_FPARMV8, ARM_GRP_CRYPTO, ARM_GRP_DPVFP,
          ARM_GRP_FPVMLX},
         true},
        {"coprocessor access",
         {ARM_INS_MRC, ARM_INS_MRC2, ARM_INS_MCR, ARM_INS_MCR2, ARM_INS_MRRC, ARM_INS_MRRC2, ARM_INS_MCRR,
          ARM_INS_MCRR2, ARM_INS_CDP, ARM_INS_CDP2, ARM_INS_LDC, ARM_INS_LDCL, ARM_INS_LDC2, ARM_INS_LDC2L,
          ARM_INS_STC, ARM_INS_STCL, ARM_INS_STC2, ARM_INS_STC2L},
         {}},
        {"integer divide", {ARM_INS_SDIV, ARM_INS_UDIV}, {ARM_GRP_DIVIDE}},
        {"exclusive access",
         {ARM_INS_LDREX, ARM_INS_LDREXB, ARM_INS_LDREXH, ARM_INS_LDREXD, ARM_INS_STREX, ARM_INS_STREXB,
          ARM_INS_STREXH, ARM_INS_STREXD, ARM_INS_CLREX},
         {}},
        {"memory barrier", {ARM_INS_DMB, ARM_INS_DSB, ARM_INS_ISB}, {ARM_GRP_DATABARRIER}},
        {"wait-for-interrupt/event hint", {ARM_INS_WFI, ARM_INS_WFE, ARM_INS_SEV, ARM_INS_SEVL}, {}},
        {"exception-generating instruction",
         {ARM_INS_SVC, ARM_INS_SMC, ARM_INS_HVC, ARM_INS_BKPT, ARM_INS_UDF, ARM_INS_TRAP},
         {}},
        {"multiprocessing, TrustZone or virtualization extension instruction",
         {ARM_INS_PLDW, ARM_INS_ERET},
         {ARM_GRP_MULTPRO, ARM_GRP_TRUSTZONE, ARM_GRP_VIRTUALIZATION}},
    };
    // The register ranges rely on capstone numbering D0 to D31, S0 to S31 and Q0 to Q15
    // contiguously.
    auto fp_or_simd_register = [](uint16_t r) {
        return (r >= ARM_REG_D0 && r <= ARM_REG_D31) || (r >= ARM_REG_S0 && r <= ARM_REG_S31) ||
               (r >= ARM_REG_Q0 && r <= ARM_REG_Q15) || r == ARM_REG_FPSCR || r == ARM_REG_FPSCR_NZCV ||
               r == ARM_REG_FPEXC || r == ARM_REG_FPINST || r == ARM_REG_FPINST2 || r == ARM_REG_FPSID ||
               r == ARM_REG_MVFR0 || r == ARM_REG_MVFR1 || r == ARM_REG_MVFR2;
    };

    std::vector<Finding> found;
    for (const Instruction& insn : scan.instructions) {
        for (const Rule& rule : rules) {
            const bool by_id = rule.ids.count(insn.id) != 0;
            const bool by_group = std::any_of(insn.groups.begin(), insn.groups.end(),
                                              [&](uint8_t g) { return rule.groups.count(g) != 0; });
            const bool by_register = rule.fp_or_simd_registers &&
                                     std::any_of(insn.registers.begin(), insn.registers.end(), fp_or_simd_register);
            if (by_id || by_group || by_register) {
                found.push_back({insn.address, insn.text, rule.reason});
                break;
            }
        }
    }
    return found;
}

std::vector<Finding> status_register_access_outside(const CodeScan& scan,
                                                    const std::set<std::string>& allowed_functions)
{
    static const std::set<unsigned> status_access = {
        ARM_INS_MRS,   ARM_INS_MSR,   ARM_INS_CPS,   ARM_INS_SRSDA, ARM_INS_SRSDB, ARM_INS_SRSIA, ARM_INS_SRSIB,
        ARM_INS_RFEDA, ARM_INS_RFEDB, ARM_INS_RFEIA, ARM_INS_RFEIB, ARM_INS_SETEND};
    std::vector<Finding> found;
    for (const Instruction& insn : scan.instructions) {
        // Matches on function name only, so every instruction inside an allowed function may touch
        // the status registers.
        if (status_access.count(insn.id) != 0 && allowed_functions.count(insn.function) == 0) {
            found.push_back({insn.address, insn.text,
                             "status-register access in " + (insn.function.empty() ? "no function" : insn.function)});
        }
    }
    return found;
}

std::vector<Finding> non_word_memory_accesses(const CodeScan& scan)
{
    // These ids pass even with a memory operand; any other instruction with one is reported,
    // including FP or SIMD transfers and preloads.
    static const std::set<unsigned> word_accesses = {
        ARM_INS_LDR,   ARM_INS_STR,   ARM_INS_LDRT,  ARM_INS_STRT,  ARM_INS_LDM,   ARM_INS_LDMDA, ARM_INS_LDMDB,
        ARM_INS_LDMIB, ARM_INS_STM,   ARM_INS_STMDA, ARM_INS_STMDB, ARM_INS_STMIB, ARM_INS_PUSH,  ARM_INS_POP};
    // Accesses that capstone may show without a memory operand.
    static const std::set<unsigned> other_accesses = {
        ARM_INS_LDRB,   ARM_INS_LDRBT,  ARM_INS_LDRH,   ARM_INS_LDRHT, ARM_INS_LDRSB, ARM_INS_LDRSBT,
        ARM_INS_LDRSH,  ARM_INS_LDRSHT, ARM_INS_LDRD,   ARM_INS_STRB,  ARM_INS_STRBT, ARM_INS_STRH,
        ARM_INS_STRHT,  ARM_INS_STRD,   ARM_INS_LDREX,  ARM_INS_LDREXB, ARM_INS_LDREXH, ARM_INS_LDREXD,
        ARM_INS_STREX,  ARM_INS_STREXB, ARM_INS_STREXH, ARM_INS_STREXD, ARM_INS_TBB,   ARM_INS_TBH,
        ARM_INS_SWP,    ARM_INS_SWPB};
    std::vector<Finding> found;
    for (const Instruction& insn : scan.instructions) {
        // For example, ldrb r0, [r1] has a memory operand and is not listed, so it is reported,
        // while ldr r0, [r1] passes.
        if ((insn.memory_operand || other_accesses.count(insn.id) != 0) && word_accesses.count(insn.id) == 0) {
            found.push_back({insn.address, insn.text, "memory access that is not a 32-bit word load or store"});
        }
    }
    return found;
}

// Sorts each PC-writing instruction into a case: an immediate target is checked; returns through
// LR, a register list or the stack are accepted; an LDR of a literal inside the section is checked
// against the loaded word; anything else is reported as unknown.
std::vector<Finding> stray_branches(const CodeScan& scan)
{
    std::vector<Finding> found;
    auto check_target = [&](const Instruction& insn, uint64_t target, InstructionSet arrives_in) {
        // A target outside the section gets this one finding and no further checks.
        if (!scan.section.contains(target)) {
            found.push_back({insn.address, insn.text, "target " + hex(target) + " is outside the image's code"});
            return;
        }
        const CodeFunction* from = scan.function_at(insn.address);
        // Passes if the target starts any function or lies inside the branching instruction's own
        // function.
        if (scan.function_starting_at(target) == nullptr && (from == nullptr || !from->contains(target))) {
            found.push_back({insn.address, insn.text,
                             "target " + hex(target) + " is neither a function start nor inside " +
                                 (from != nullptr ? from->name : std::string("any function"))});
        }
        const char expected = arrives_in == InstructionSet::Arm ? 'a' : 't';
        // This check runs independently of the one above, so one target can give two findings.
        if (scan.mapping_at(target) != expected) {
            found.push_back({insn.address, insn.text,
                             "target " + hex(target) + " is not " +
                                 (expected == 'a' ? "ARM" : "Thumb") + " code, the state the branch arrives in"});
        }
    };
    auto other = [](InstructionSet set) {
        return set == InstructionSet::Arm ? InstructionSet::Thumb : InstructionSet::Arm;
    };

    for (const Instruction& insn : scan.instructions) {
        if (insn.direct_target) {
            // BLX with an immediate always switches instruction set, so its target is checked in
            // the other set; B, BL, CBZ and CBNZ stay in the same set.
            check_target(insn, *insn.direct_target, insn.id == ARM_INS_BLX ? other(insn.set) : insn.set);
        } else if (!insn.writes_pc) {
            continue;
        } else if (insn.branches_to_lr || insn.pc_in_register_list || insn.loads_from_stack) {
            continue;  // a return to the caller
        } else if (insn.literal_address && insn.id == ARM_INS_LDR && scan.section.contains(*insn.literal_address, 4)) {
            const uint32_t word = scan.section.word_at(*insn.literal_address);
            // Bit 0 of the loaded word picks the set, e.g. the veneer's word, main's value with
            // bit 0 set, arrives in Thumb at main's even address.
            check_target(insn, word & ~uint32_t(1), (word & 1) != 0 ? InstructionSet::Thumb : InstructionSet::Arm);
            // A loaded target must start a function; lying inside the loading function is not
            // enough.
            if (scan.function_starting_at(word & ~uint32_t(1)) == nullptr) {
                found.push_back({insn.address, insn.text, "loaded target " + hex(word) + " is no function start"});
            }
        } else {
            found.push_back({insn.address, insn.text, "branch whose target the image does not fix"});
        }
    }
    return found;
}

std::vector<Finding> instruction_set_mismatches(const CodeScan& scan, const std::set<std::string>& arm_functions)
{
    std::vector<Finding> found;
    // Zero padding outside functions passes; every other instruction outside a function, or in a
    // function of the wrong set, gives exactly one finding.
    for (const Instruction& insn : scan.instructions) {
        if (insn.function.empty()) {
            if (!is_padding(insn)) {
                found.push_back({insn.address, insn.text, "code outside every function"});
            }
            continue;
        }
        const bool arm_function = arm_functions.count(insn.function) != 0;
        if (insn.set == InstructionSet::Arm && !arm_function) {
            found.push_back({insn.address, insn.text, "ARM instruction in " + insn.function + ", which must be Thumb"});
        } else if (insn.set == InstructionSet::Thumb && arm_function) {
            found.push_back({insn.address, insn.text, "Thumb instruction in " + insn.function + ", which must be ARM"});
        }
    }
    return found;
}
