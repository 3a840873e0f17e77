// Build attributes of the reset entry's object, the application's object and
// the linked image, as arm-none-eabi-readelf -A prints them. They record what
// each piece was built for: Cortex-A7 (ARMv7-A), ARM + Thumb-2, VFPv3 with
// NEON, and for the application the hard-float calling convention.
// Then what the two objects record of how they were built, which no
// attribute tells: debug information, definitions and sections.
#include "attribute_dump.h"
#include "debug_dump.h"
#include "image_under_test.h"
#include "instruction_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Value = std::optional<std::string>;
const Value absent = std::nullopt;

struct AttributeRow {
    const char* tag;
    int number;
    Value start_object;
    Value main_object;
    Value image;
};

// Expected dump of start.o / main.o / blink.elf. The image's CPU name is
// whatever the link's merge makes of the inputs; this pins what we ship.
const std::vector<AttributeRow>& attribute_table()
{
    static const std::vector<AttributeRow> table = {
        {"Tag_CPU_name", 5, "\"Cortex-A7\"", "\"Cortex-A7\"", "\"Cortex-A7\""},
        {"Tag_CPU_arch", 6, "v7", "v7", "v7"},
        {"Tag_CPU_arch_profile", 7, "Application", "Application", "Application"},
        {"Tag_ARM_ISA_use", 8, "Yes", "Yes", "Yes"},
        {"Tag_THUMB_ISA_use", 9, "Thumb-2", "Thumb-2", "Thumb-2"},
        {"Tag_FP_arch", 10, "VFPv3", "VFPv3", "VFPv3"},
        {"Tag_Advanced_SIMD_arch", 12, "NEONv1", "NEONv1", "NEONv1"},
        {"Tag_ABI_PCS_wchar_t", 18, absent, "4", "4"},
        {"Tag_ABI_FP_denormal", 20, absent, "Needed", "Needed"},
        {"Tag_ABI_FP_exceptions", 21, absent, "Needed", "Needed"},
        {"Tag_ABI_FP_number_model", 23, absent, "IEEE 754", "IEEE 754"},
        {"Tag_ABI_align_needed", 24, absent, "8-byte", "8-byte"},
        {"Tag_ABI_align_preserved", 25, absent, "8-byte, except leaf SP", absent},
        {"Tag_ABI_enum_size", 26, absent, "small", "small"},
        {"Tag_ABI_VFP_args", 28, absent, "VFP registers", "VFP registers"},
        {"Tag_ABI_optimization_goals", 30, absent, "Aggressive Debug", absent},  // value 6
        {"Tag_CPU_unaligned_access", 34, absent, "v6", "v6"},
        {"Tag_MPextension_use", 42, "Allowed", "Allowed", "Allowed"},
        {"Tag_DIV_use", 44, "Allowed in v7-A with integer division extension",
         "Allowed in v7-A with integer division extension", "Allowed in v7-A with integer division extension"},
        {"Tag_Virtualization_use", 68, "TrustZone and Virtualization Extensions",
         "TrustZone and Virtualization Extensions", "TrustZone and Virtualization Extensions"},
    };
    return table;
}

struct BuiltFile {
    const char* file;  // in the image's build folder
    Value AttributeRow::*column;
};

const std::vector<BuiltFile>& built_files()
{
    static const std::vector<BuiltFile> files = {
        {"start.o", &AttributeRow::start_object},
        {"main.o", &AttributeRow::main_object},
        {"blink.elf", &AttributeRow::image},
    };
    return files;
}

// Read once per file and kept for the whole run. Takes the table's own
// string, not a std::string, so that no caller binds the result while a
// temporary argument is alive (GCC 14 warns of a dangling reference then).
const AttributeDump& dump_of(const char* file)
{
    static std::map<std::string, AttributeDump> dumps;
    auto it = dumps.find(file);
    if (it == dumps.end()) {
        it = dumps.emplace(file, dump_attributes(image_under_test().in_build_dir(file))).first;
    }
    return it->second;
}

// A value as readelf prints it (a name keeps its quotes), or <absent>.
std::string shown(const std::string* v)
{
    return v != nullptr ? *v : "<absent>";
}

std::string shown(const Value& v)
{
    return v ? *v : "<absent>";
}

std::ostream& operator<<(std::ostream& os, const AttributeRow& row)
{
    return os << row.tag << " (" << row.number << ")";
}

std::ostream& operator<<(std::ostream& os, const BuiltFile& file)
{
    return os << file.file;
}

class AttributeTag : public testing::TestWithParam<AttributeRow> {};
class AttributeBlock : public testing::TestWithParam<BuiltFile> {};

}  // namespace

TEST_P(AttributeTag, HasTheTabledValueInEachFile)
{
    const AttributeRow& row = GetParam();
    for (const BuiltFile& f : built_files()) {
        const std::string* actual = dump_of(f.file).value(row.tag);
        const Value& expected = row.*(f.column);
        EXPECT_EQ(shown(actual), shown(expected)) << f.file << " " << row.tag << " (" << row.number << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(BuildAttributes, AttributeTag, testing::ValuesIn(attribute_table()),
                         [](const testing::TestParamInfo<AttributeRow>& info) {
                             return std::string(info.param.tag) + "_" + std::to_string(info.param.number);
                         });

TEST_P(AttributeBlock, IsOneAeabiFileScopeBlockWithNoTagBeyondTheTable)
{
    const AttributeDump& dump = dump_of(GetParam().file);
    EXPECT_EQ(dump.vendor_sections, std::vector<std::string>{"aeabi"});
    EXPECT_EQ(dump.scopes, std::vector<std::string>{"File Attributes"});
    EXPECT_FALSE(dump.tags.empty());
    for (const auto& [tag, value] : dump.tags) {
        bool tabled = false;
        for (const AttributeRow& row : attribute_table()) {
            tabled = tabled || tag == row.tag;
        }
        EXPECT_TRUE(tabled) << GetParam().file << " carries " << tag << ": " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(BuildAttributes, AttributeBlock, testing::ValuesIn(built_files()),
                         [](const testing::TestParamInfo<BuiltFile>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

TEST(AttributeDumpParser, ReadsTagsScopesAndVendorBlocks)
{
    const AttributeDump dump = parse_attribute_dump(
        "\nFile: x.o\nAttribute Section: aeabi\nFile Attributes\n  Tag_CPU_name: \"Cortex-A7\"\n"
        "  Tag_DIV_use: Allowed in v7-A with integer division extension\n"
        "Section Attributes:\n  Tag_unknown_99: 3 (0x3)\n");
    EXPECT_EQ(dump.vendor_sections, std::vector<std::string>{"aeabi"});
    EXPECT_EQ(dump.scopes, (std::vector<std::string>{"File Attributes", "Section Attributes:"}));
    ASSERT_EQ(dump.tags.size(), 3u);
    EXPECT_EQ(*dump.value("Tag_CPU_name"), "\"Cortex-A7\"");
    EXPECT_EQ(*dump.value("Tag_DIV_use"), "Allowed in v7-A with integer division extension");
    EXPECT_EQ(*dump.value("Tag_unknown_99"), "3 (0x3)");
    EXPECT_EQ(dump.value("Tag_FP_arch"), nullptr);
}

namespace {

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

std::string section_name(const ElfFile& object, size_t index)
{
    for (const ElfSection& section : object.sections()) {
        if (section.index == index) return section.name;
    }
    return "section " + std::to_string(index);
}

// The entry's section is the only code in the reset entry's object, so the
// line table's addresses are offsets into it.
std::string reset_entry_has_a_line_for_each_instruction(const std::string& path)
{
    const ElfFile object(path);
    const CodeScan scan = scan_code(object, section_name(object, object.unique_symbol("__start").section_index));
    const std::set<uint64_t> rows = line_table_addresses(path);
    if (rows.empty()) return "no line table: the reset entry must be assembled with -g";
    if (scan.instructions.empty()) return "no instruction in the reset entry's section";
    std::vector<std::string> missing;
    for (const Instruction& insn : scan.instructions) {
        if (rows.count(insn.address) == 0) {
            std::ostringstream at;
            at << "0x" << std::hex << insn.address << " " << insn.text;
            missing.push_back(at.str());
        }
    }
    return missing.empty() ? "" : "no line-table row for " + joined(missing);
}

std::string each_function_has_a_section_of_its_own(const std::string& path)
{
    const ElfFile object(path);
    std::map<size_t, std::vector<std::string>> functions_in;
    for (const ElfSymbol& symbol : object.symbols()) {
        if (symbol.type == STT_FUNC) functions_in[symbol.section_index].push_back(symbol.name);
    }
    if (functions_in.empty()) return "defines no function";
    std::vector<std::string> shared;
    for (const auto& [index, names] : functions_in) {
        if (names.size() > 1) shared.push_back(section_name(object, index) + " holds " + joined(names));
    }
    if (shared.empty()) return "";
    return "each function must be compiled into a code section of its own (-ffunction-sections), but " +
           joined(shared);
}

// The macro information lists the compiler's predefines and the command
// line's definitions alike at line 0; what the compiler predefines for the
// same switches, recorded in the object, is taken away.
std::string application_has_exactly_the_two_definitions(const std::string& path)
{
    const Macros line_zero = line_zero_macros(path);
    if (line_zero.empty()) return "no macro information: the application must be compiled with -g3";
    const std::string made_by = producer(path);
    const std::vector<std::string> found = command_line_definitions(line_zero, compiler_predefines(made_by));
    const std::vector<std::string> want = {"ARCH=arm", "CPU_MCIMX6Y2CVM05=1"};
    if (found == want) return "";
    return "compiled with the definitions {" + joined(found) + "}, want exactly {" + joined(want) +
           "} (beyond what \"" + made_by + "\" predefines)";
}

struct ObjectCheck {
    const char* name;
    const char* file;  // in the image's build folder
    std::string (*problem)(const std::string& path);  // "" when it holds
};

std::ostream& operator<<(std::ostream& os, const ObjectCheck& check)
{
    return os << check.file << ": " << check.name;
}

class ObjectBuild : public testing::TestWithParam<ObjectCheck> {};

}  // namespace

TEST_P(ObjectBuild, Holds)
{
    const ObjectCheck& check = GetParam();
    const std::string problem = check.problem(image_under_test().in_build_dir(check.file));
    EXPECT_TRUE(problem.empty()) << check.file << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(
    BuildTarget, ObjectBuild,
    testing::Values(
        ObjectCheck{"ResetEntryHasALineForEachInstruction", "start.o", reset_entry_has_a_line_for_each_instruction},
        ObjectCheck{"EachFunctionHasASectionOfItsOwn", "main.o", each_function_has_a_section_of_its_own},
        ObjectCheck{"ApplicationHasExactlyTheTwoDefinitions", "main.o", application_has_exactly_the_two_definitions}),
    [](const testing::TestParamInfo<ObjectCheck>& info) { return std::string(info.param.name); });

// The line-0 macros end as the last define or undef leaves them; a -D adds
// or changes one, a -U removes a predefine; lines of the source do not count.
TEST(DebugDumpParser, TellsCommandLineDefinitionsFromPredefines)
{
    const Macros line_zero = parse_line_zero_macros(
        " DW_MACRO_import - offset : 0\n"
        " DW_MACRO_define_strp - lineno : 0 macro : __STDC__ 1\n"
        " DW_MACRO_define_strp - lineno : 0 macro : __ARM_ARCH 7\n"
        " DW_MACRO_undef_strp - lineno : 0 macro : __ARM_NEON_FP\n"
        " DW_MACRO_define_strp - lineno : 0 macro : __ARM_NEON_FP 4\n"
        " DW_MACRO_define_strp - lineno : 0 macro : __thumb2__ 1\n"
        " DW_MACRO_undef_strp - lineno : 0 macro : __thumb2__\n"
        " DW_MACRO_define_strp - lineno : 0 macro : __ARM_ARCH 8\n"
        " DW_MACRO_define - lineno : 0 macro : ARCH arm\n"
        " DW_MACRO_start_file - lineno: 0 filenum: 1 filename: src/main.cpp\n"
        " DW_MACRO_define_strp - lineno : 3 macro : FSL_COMMON_H_ \n"
        " DW_MACRO_define_strp - lineno : 17 macro : MAX(a,b) ((a) > (b) ? (a) : (b))\n");
    EXPECT_EQ(line_zero, (Macros{{"__STDC__", "1"}, {"__ARM_ARCH", "8"}, {"__ARM_NEON_FP", "4"}, {"ARCH", "arm"}}));
    const Macros predefined = parse_predefines(
        "#define __STDC__ 1\n#define __ARM_ARCH 7\n#define __ARM_NEON_FP 4\n#define __thumb2__ 1\n");
    EXPECT_EQ(command_line_definitions(line_zero, predefined),
              (std::vector<std::string>{"-U__thumb2__", "ARCH=arm", "__ARM_ARCH=8"}));
}

TEST(DebugDumpParser, ReadsLineRowsButNotTheEndOfASequence)
{
    const std::set<uint64_t> rows = parse_line_table_addresses(
        "Contents of the .debug_line section:\n\nstart.S:\n"
        "File name                            Line number    Starting address    View    Stmt\n"
        "start.S                                       17                   0               x\n"
        "start.S                                       18                 0x4               x\n"
        "start.S                                       22                0x14       1       x\n"
        "start.S                                        -                0x1c\n");
    EXPECT_EQ(rows, (std::set<uint64_t>{0x0, 0x4, 0x14}));
}
