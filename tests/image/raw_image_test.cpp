// The file the README tells users to load at 0x87800000 and `go` to.
#include "command.h"
#include "image_under_test.h"
#include "raw_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An empty difference string from raw_image_differences is the pass condition for the built
// blink.bin.
TEST(RawBinary, ShippedBlinkBinIsExactlyTheLoadableSegment)
{
    EXPECT_EQ(raw_image_differences(blink_image(), image_under_test().in_build_dir("blink.bin")), "");
}

// Files made from the image in a scratch folder, by objcopy recipes and by
// planted edits of the segment's bytes. Only the raw copy may pass: without
// these, a check that accepts anything would pass the shipped file too.
class RawBinaryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template has to be a writable
        // std::string buffer.
        std::string name = (fs::temp_directory_path() / "raw-image-fixture-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr) << "cannot make a temporary folder";
        // dir_ is set only after mkdtemp succeeds, so TearDown finds it empty and removes nothing
        // when SetUp failed.
        dir_ = name;
    }
    void TearDown() override
    {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    fs::path objcopy(const std::string& options) const
    {
        // Every recipe writes the same made.bin, so each case's file replaces the one before.
        const fs::path out = dir_ / "made.bin";
        tool_output(shell_quote(ARM_OBJCOPY) + " " + options + " " + shell_quote(blink_image().path()) + " " +
                        shell_quote(out.string()),
                    ARM_OBJCOPY, "binutils-arm-none-eabi", "objcopy " + options + " failed");
        return out;
    }

    fs::path segment_edited(const std::function<void(std::vector<uint8_t>&)>& edit) const
    {
        // The bytes of program header 0 are the base copy that each planted edit alters before it
        // is written out.
        std::vector<uint8_t> bytes = blink_image().segment_bytes(0);
        edit(bytes);
        const fs::path out = dir_ / "edited.bin";
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return out;
    }

    fs::path dir_;
};

TEST_F(RawBinaryFixture, OnlyTheRawCopyOfTheSegmentPasses)
{
    struct Case {
        const char* made_by;
        std::function<fs::path()> make;
        bool passes;
    };
    // Only the plain binary copy should pass: ihex changes the format, --strip-all still writes an
    // ELF file, and the three edits change the length by one byte or flip bit 7 of the last byte.
    const std::vector<Case> cases = {
        {"objcopy -O binary", [&] { return objcopy("-O binary"); }, true},
        {"objcopy -O ihex", [&] { return objcopy("-O ihex"); }, false},
        {"objcopy --strip-all", [&] { return objcopy("--strip-all"); }, false},
        {"the segment less its last byte", [&] { return segment_edited([](auto& b) { b.pop_back(); }); }, false},
        {"the segment and one zero byte", [&] { return segment_edited([](auto& b) { b.push_back(0); }); }, false},
        {"the segment, last word's top byte changed", [&] { return segment_edited([](auto& b) { b.back() ^= 0x80; }); },
         false},
    };
    for (const Case& c : cases) {
        // Any failure below is labelled with the case that made the file.
        SCOPED_TRACE(c.made_by);
        // make() runs inside the loop, so each file is written just before it is checked and
        // before the next case overwrites it.
        const std::string differences = raw_image_differences(blink_image(), c.make().string());
        if (c.passes) {
            EXPECT_EQ(differences, "");
        } else {
            EXPECT_NE(differences, "") << "a file made by " << c.made_by << " passed the check";
        }
    }
}

TEST_F(RawBinaryFixture, AMissingFileIsReportedByName)
{
    // Nothing creates this file in the fresh folder, so the read must fail and the message must
    // quote the full path.
    const std::string missing = (dir_ / "no-such.bin").string();
    EXPECT_NE(raw_image_differences(blink_image(), missing).find(missing), std::string::npos);
}

}  // namespace
