// The loader is given blink.bin. Two clean builds of the same tree, made in
// folders of different names, must give the same bytes, and those must be
// the bytes shipped next to blink.elf.
#include "command.h"
#include "image_under_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An unreadable path throws instead of returning an empty vector, which would let two missing
// files compare equal.
std::vector<char> file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns a fresh uniquely named folder under the temp directory and removes it with all its contents
// on destruction. Copying is deleted so that only one object ever removes the folder.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem)
    {
        std::string name = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder for " + stem);
        }
        path_ = name;
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Copies what `make firmware` reads and builds it from clean.
fs::path clean_build(const fs::path& source, const fs::path& into)
{
    // fs::copy throws if any of these entries is missing under source. The build in the scratch
    // tree sees only these five.
    for (const char* part : {"Makefile", "image", "src", "chip", "tools"}) {
        fs::copy(source / part, into / part, fs::copy_options::recursive);
    }
    // BUILD=build puts the output under into/build, which is where the returned path points.
    tool_output(shell_quote(MAKE_PROGRAM) + " -C " + shell_quote(into.string()) + " BUILD=build firmware",
                MAKE_PROGRAM, "make",
                "make firmware failed in " + into.string() +
                    " (the cross compiler comes with the Debian package gcc-arm-none-eabi)");
    return into / "build" / "blink.bin";
}

}  // namespace

TEST(ReproducibleBuild, CleanBuildsInTwoFoldersGiveTheShippedBinaryByteForByte)
{
    const fs::path source = image_under_test().source_dir;
    const ScratchFolder first("blink-rebuild");
    const ScratchFolder second("blink-rebuild-in-another-folder");

    const std::vector<char> first_bin = file_bytes(clean_build(source, first.path()));
    const fs::path second_tree = second.path() / "one level" / "deeper";  // other length, depth, a space
    fs::create_directories(second_tree);
    // The second tree's path differs from the first in length and depth and contains a space. Any
    // build path baked into blink.bin would therefore make the two outputs differ.
    const std::vector<char> second_bin = file_bytes(clean_build(source, second_tree));
    const std::vector<char> shipped = file_bytes(image_under_test().in_build_dir("blink.bin"));

    // Two empty outputs would compare equal, so the build is first required to produce something.
    EXPECT_FALSE(first_bin.empty());
    EXPECT_TRUE(first_bin == second_bin) << "builds in " << first.path() << " and " << second_tree << " differ ("
                                         << first_bin.size() << " and " << second_bin.size() << " bytes)";
    // Together with the check before it, this ties both rebuilds to the shipped bytes.
    EXPECT_TRUE(first_bin == shipped) << "a clean build of " << source << " differs from the shipped "
                                      << image_under_test().in_build_dir("blink.bin") << " (" << first_bin.size()
                                      << " and " << shipped.size() << " bytes)";
}
