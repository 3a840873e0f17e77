/*
 * Holds the one image every check reads, starting from the build's configured paths, and derives
 * its build folder and a parsed ElfFile from it.
 */
#include "image_under_test.h"

#include <filesystem>
#include <memory>

ImageUnderTest& image_under_test()
{
    static ImageUnderTest image{BLINK_ELF_DEFAULT, PROJECT_SOURCE_DEFAULT};
    return image;
}

std::string ImageUnderTest::build_dir() const
{
    return std::filesystem::path(elf).parent_path().string();
}

std::string ImageUnderTest::in_build_dir(const std::string& file) const
{
    return (std::filesystem::path(build_dir()) / file).string();
}

const ElfFile& blink_image()
{
    // Parsed on first call, so main must set any --elf path before the tests run.
    static const std::unique_ptr<const ElfFile> image = std::make_unique<const ElfFile>(image_under_test().elf);
    return *image;
}
