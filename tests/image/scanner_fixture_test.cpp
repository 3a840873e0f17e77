// The scan rules on small pieces of code assembled here with
// arm-none-eabi-as: each piece holds one fault that the image must never
// contain, and the matching rule must report it. Without these, a rule that
// finds nothing on the image could simply be blind.
#include "command.h"
#include "elf_file.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// These names are passed to the placement rule as ARM functions. The planted faults expect Thumb
// code in __start and ARM code in led_on to be reported.
const std::set<std::string> kArmFunctions = {"__start", "__main_from_arm"};

// .thumb_func marks the symbol as Thumb code, .type makes it a function symbol, and .size gives it
// the length of the code up to its end.
std::string thumb_function(const std::string& name, const std::string& code)
{
    return "    .thumb\n    .align 1\n    .type " + name + ", %function\n    .thumb_func\n" + name + ":\n" + code +
           "\n    .size " + name + ", .-" + name + "\n";
}

// This is the ARM counterpart, with 4-byte alignment and no .thumb_func, so the symbol stays an
// ARM function.
std::string arm_function(const std::string& name, const std::string& code)
{
    return "    .arm\n    .align 2\n    .type " + name + ", %function\n" + name + ":\n" + code + "\n    .size " + name +
           ", .-" + name + "\n";
}

// Assembles `body` for the image's target into a relocatable object and
// scans its .text (which starts at address 0). The object is not linked, so
// a literal that must hold an address is written as the difference of two
// labels, which the assembler resolves itself.
CodeScan assemble_and_scan(const std::string& body)
{
    // mkdtemp edits the XXXXXX in this buffer, so the template must be a writable string.
    std::string dir_template = (fs::temp_directory_path() / "image-scan-fixture-XXXXXX").string();
    if (mkdtemp(dir_template.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    const fs::path dir = dir_template;
    // The Cleanup destructor removes the folder on every exit from this function, including the
    // throws below.
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};

    // The header selects unified syntax and a Cortex-A7 with NEON, plus the security,
    // virtualization and multiprocessing extensions. Without them, planted instructions such as
    // smc, hvc, eret, pldw and the NEON ones would not assemble.
    std::ofstream(dir / "fixture.s") << "    .syntax unified\n    .cpu cortex-a7\n    .fpu neon\n"
                                        "    .arch_extension sec\n    .arch_extension virt\n"
                                        "    .arch_extension mp\n    .text\n"
                                     << body;
    const CommandResult as = run_tool(shell_quote(ARM_AS) + " -o " + shell_quote((dir / "fixture.o").string()) +
                                          " " + shell_quote((dir / "fixture.s").string()),
                                      ARM_AS, "binutils-arm-none-eabi");
    // A failed assembly throws with the assembler's output and the body, so a broken fixture is
    // never scanned as if it were clean code.
    if (as.exit_code != 0) {
        throw std::runtime_error("the fixture does not assemble:\n" + as.output + "\n" + body);
    }
    // The object is scanned before return, and only after that does Cleanup remove the folder.
    return scan_code(ElfFile((dir / "fixture.o").string()));
}

using Rule = std::function<std::vector<Finding>(const CodeScan&)>;

// Each Rule wraps one scan check behind a common signature so that a planted fault can name the
// check it targets. status exempts only __start, and placement treats only kArmFunctions as ARM.
const Rule forbidden = [](const CodeScan& s) { return forbidden_instructions(s); };
const Rule status = [](const CodeScan& s) { return status_register_access_outside(s, {"__start"}); };
const Rule word_only = [](const CodeScan& s) { return non_word_memory_accesses(s); };
const Rule branches = [](const CodeScan& s) { return stray_branches(s); };
const Rule placement = [](const CodeScan& s) { return instruction_set_mismatches(s, kArmFunctions); };

// A single test case: a snippet holding one fault, the rule meant to catch it, and text that at
// least one of that rule's findings must contain.
struct PlantedFault {
    const char* name;
    std::string code;
    Rule rule;
    const char* reported_as;  // part of the finding's reason
};

// Prints only the name, so a failing parameter is shown by its name.
std::ostream& operator<<(std::ostream& os, const PlantedFault& f)
{
    return os << f.name;
}

// Places a snippet in a Thumb function named led_init that ends in bx lr, so every application
// fault sits in the same ordinary surroundings.
std::string app(const std::string& code)
{
    return thumb_function("led_init", code + "\n    bx lr");
}

const std::vector<PlantedFault>& planted_faults()
{
    // Several faults are planted in an ARM __start to show that the rules scan ARM code as well as
    // Thumb. Because .text starts at 0 in the unlinked object, .word 0x87800000 and b.w .+0x1000
    // both point past the few bytes of code. The first veneer word, main_entry - __main_from_arm,
    // is an even offset with no Thumb bit.
    static const std::vector<PlantedFault> faults = {
        // Floating point and Advanced SIMD: undefined with the FPU off.
        {"VfpArithmetic", app("    vadd.f32 s0, s0, s1"), forbidden, "floating-point"},
        {"CoreToVfpMove", app("    vmov s0, r0"), forbidden, "floating-point"},
        {"NeonArithmetic", app("    vadd.i32 q0, q1, q2"), forbidden, "floating-point"},
        {"VfpStatusRead", app("    vmrs r0, fpscr"), forbidden, "floating-point"},
        {"DoubleRegisterSave", app("    vpush {d8}\n    vpop {d8}"), forbidden, "floating-point"},
        {"VfpLoadInArmCode", arm_function("__start", "    vldr d0, [r0]"), forbidden, "floating-point"},
        // Coprocessor, divide, exclusive, barrier, wait, exception.
        {"CoprocessorRead", app("    mrc p15, 0, r0, c1, c0, 0"), forbidden, "coprocessor"},
        {"CoprocessorWriteInArmCode", arm_function("__start", "    mcr p15, 0, r0, c7, c5, 0"), forbidden,
         "coprocessor"},
        {"SignedDivide", app("    sdiv r0, r1, r2"), forbidden, "divide"},
        {"UnsignedDivide", app("    udiv r0, r1, r2"), forbidden, "divide"},
        {"ExclusiveLoad", app("    ldrex r0, [r1]"), forbidden, "exclusive"},
        {"ClearExclusive", app("    clrex"), forbidden, "exclusive"},
        {"DataSynchronizationBarrier", app("    dsb sy"), forbidden, "barrier"},
        {"DataMemoryBarrier", app("    dmb ish"), forbidden, "barrier"},
        {"InstructionBarrierInArmCode", arm_function("__start", "    isb sy"), forbidden, "barrier"},
        {"WaitForInterrupt", app("    wfi"), forbidden, "wait"},
        {"WaitForInterruptWide", app("    wfi.w"), forbidden, "wait"},
        {"WaitForEventInArmCode", arm_function("__start", "    wfe"), forbidden, "wait"},
        {"SendEvent", app("    sev"), forbidden, "wait"},
        {"SupervisorCall", app("    svc #0"), forbidden, "exception-generating"},
        {"SecureMonitorCall", app("    smc #0"), forbidden, "exception-generating"},
        {"HypervisorCall", app("    hvc #0"), forbidden, "exception-generating"},
        {"Breakpoint", app("    bkpt #0"), forbidden, "exception-generating"},
        {"PermanentlyUndefined", app("    udf #0"), forbidden, "exception-generating"},
        {"PreloadForWrite", app("    pldw [r0]"), forbidden, "multiprocessing"},
        {"ExceptionReturn", app("    eret"), forbidden, "virtualization"},
        // Status register: only the reset entry may change the mode.
        {"InterruptMaskChange", app("    cpsid i"), status, "status-register"},
        {"StatusReadInApplication", app("    mrs r0, apsr"), status, "status-register"},
        {"ModeWriteInApplication", app("    msr cpsr_c, r0"), status, "status-register"},
        // Hardware registers are 32-bit words; so is everything else.
        {"ByteLoad", app("    ldrb r0, [r1]"), word_only, "not a 32-bit word"},
        {"HalfwordStore", app("    strh r0, [r1, #2]"), word_only, "not a 32-bit word"},
        {"SignedHalfwordLoad", app("    ldrsh r0, [r1]"), word_only, "not a 32-bit word"},
        {"DoublewordLoad", app("    ldrd r0, r1, [r2]"), word_only, "not a 32-bit word"},
        {"ByteStoreInArmCode", arm_function("__start", "    strb r0, [r1]"), word_only, "not a 32-bit word"},
        {"TableBranch", app("    tbb [pc, r0]\n    .byte 2, 2\n    nop"), word_only, "not a 32-bit word"},
        // Branches: targets inside the code, at function starts, right state.
        {"BranchIntoAnotherFunction",
         thumb_function("led_on", "    b.w led_off_middle") +
             thumb_function("led_off", "    nop\nled_off_middle:\n    nop\n    bx lr"),
         branches, "neither a function start"},
        {"BranchPastTheCode", app("    b.w .+0x1000"), branches, "outside the image's code"},
        {"RegisterBranch", app("    bx r3"), branches, "does not fix"},
        {"RegisterCall", app("    blx r3"), branches, "does not fix"},
        {"VeneerToThumbCodeWithoutTheThumbBit",
         arm_function("__main_from_arm", "    ldr pc, [pc, #-4]\n    .word main_entry - __main_from_arm") +
             thumb_function("main", "main_entry:\n    b.n main_entry"),
         branches, "not ARM code"},
        {"VeneerToNowhere", arm_function("__main_from_arm", "    ldr pc, [pc, #-4]\n    .word 0x87800000"), branches,
         "outside the image's code"},
        // Instruction set per function.
        {"ArmCodeInTheApplication", arm_function("led_on", "    bx lr"), placement, "ARM instruction in led_on"},
        {"ThumbCodeInTheResetEntry", thumb_function("__start", "    b.n __start"), placement,
         "Thumb instruction in __start"},
        {"CodeOutsideEveryFunction", "    .thumb\n    nop\n    bx lr\n", placement, "outside every function"},
    };
    // The table is built once on first call, and every call returns the same entries.
    return faults;
}

// Each parameter is a whole PlantedFault, and the instantiation below takes the test name from it.
class PlantedFaults : public testing::TestWithParam<PlantedFault> {};

}  // namespace

TEST_P(PlantedFaults, AreReported)
{
    const PlantedFault& fault = GetParam();
    // Each case assembles its own object in its own temporary folder.
    const CodeScan scan = assemble_and_scan(fault.code);
    // Undecodable bytes would mean the rule saw only part of the fixture, so its result would
    // prove nothing. ASSERT ends the case there.
    ASSERT_TRUE(scan.undecodable.empty()) << describe(scan.undecodable);
    const std::vector<Finding> found = fault.rule(scan);
    // Extra findings are allowed; the case only needs one finding whose reason contains
    // reported_as.
    bool reported = false;
    for (const Finding& f : found) {
        // A substring match lets reported_as be a fragment such as "does not fix" rather than the
        // whole reason.
        reported = reported || f.reason.find(fault.reported_as) != std::string::npos;
    }
    EXPECT_TRUE(reported) << "want a finding \"" << fault.reported_as << "\" for:\n"
                          << fault.code << "got:\n"
                          << describe(found);
}

// The name lambda turns each fault's name into its test name, so names must be unique and contain
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(InstructionScan, PlantedFaults, testing::ValuesIn(planted_faults()),
                         [](const testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.name); });

// The same rules pass code shaped like the image's: an ARM entry that changes
// mode and loads its stack from a literal, a veneer into Thumb, and Thumb
// functions with frames, word accesses, calls, loops and returns.
TEST(InstructionScan, PassesCodeShapedLikeTheImage)
{
    // __start opens .text at address 0, so the veneer word main_entry - __start + 1 is main's
    // address with the Thumb bit set. That is the form the planted veneer fault lacks. ldr sp, 1f
    // loads the stack top from the literal after the branch, as the reset entry does.
    const CodeScan scan = assemble_and_scan(
        "    .global __start\n    .arm\n__start:\n    mrs r0, cpsr\n    bic r0, r0, #0x1f\n"
        "    orr r0, r0, #0x13\n    msr cpsr_fc, r0\n    ldr sp, 1f\n    b __main_from_arm\n1:  .word 0x80200000\n" +
        thumb_function("delay_short",
                       "    push {r7}\n    sub sp, #12\n    add r7, sp, #0\n    str r0, [r7, #4]\n"
                       "2:  ldr r3, [r7, #4]\n    subs r2, r3, #1\n    str r2, [r7, #4]\n    cmp r3, #0\n"
                       "    ite ne\n    movne r3, #1\n    moveq r3, #0\n    uxtb r3, r3\n    cmp r3, #0\n"
                       "    bne 2b\n    adds r7, #12\n    mov sp, r7\n    ldr.w r7, [sp], #4\n    bx lr") +
        thumb_function("main", "main_entry:\n    push {r7, lr}\n    movw r0, #0x7ff\n3:  bl delay_short\n"
                               "    b.n 3b\n    pop {r7, pc}") +
        arm_function("__main_from_arm", "    ldr pc, [pc, #-4]\n    .word main_entry - __start + 1"));
    EXPECT_TRUE(scan.undecodable.empty()) << describe(scan.undecodable);
    // The fixture holds 30 instructions: 6 in __start, 18 in delay_short, 5 in main and 1 in the
    // veneer. A scan that skipped a function would fall short of that count.
    EXPECT_GE(scan.instructions.size(), 30u);
    // Each rule runs a second time only to describe its findings, because gtest builds the message
    // only when the expectation fails.
    EXPECT_TRUE(forbidden_instructions(scan).empty()) << describe(forbidden_instructions(scan));
    // As in the planted faults, only __start may touch the status register, which it does here
    // with mrs and msr.
    EXPECT_TRUE(status_register_access_outside(scan, {"__start"}).empty())
        << describe(status_register_access_outside(scan, {"__start"}));
    EXPECT_TRUE(non_word_memory_accesses(scan).empty()) << describe(non_word_memory_accesses(scan));
    EXPECT_TRUE(stray_branches(scan).empty()) << describe(stray_branches(scan));
    EXPECT_TRUE(instruction_set_mismatches(scan, kArmFunctions).empty())
        << describe(instruction_set_mismatches(scan, kArmFunctions));
}
