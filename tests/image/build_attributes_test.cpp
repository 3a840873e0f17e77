// Build attributes of the reset entry's object, the application's object and
// the linked image, as arm-none-eabi-readelf -A prints them. They record what
// each piece was built for: Cortex-A7 (ARMv7-A), ARM + Thumb-2, VFPv3 with
// NEON, and for the application the hard-float calling convention.
#include "attribute_dump.h"
#include "image_under_test.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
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

const AttributeDump& dump_of(const std::string& file)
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
