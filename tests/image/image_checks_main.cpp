// Test runner of the image checks. Besides gtest's own flags:
//   --elf=PATH      check this blink.elf (and start.o, main.o beside it)
//   --source=DIR    rebuild this tree in the reproducibility check
#include "image_under_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--elf=", 0) == 0) {
            image_under_test().elf = std::filesystem::absolute(arg.substr(6)).string();
        } else if (arg.rfind("--source=", 0) == 0) {
            image_under_test().source_dir = std::filesystem::absolute(arg.substr(9)).string();
        } else {
            std::cerr << "image_checks: unknown argument " << arg << " (use --elf=PATH, --source=DIR)\n";
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
