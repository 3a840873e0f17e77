// The real QEMU's own messages, dated by -msg timestamp=on, and a --qemu
// wrapper's words: shown as they are, never taken for a guest fault, and
// a warning does not end the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// A copy of the image with its one program header given twice: it passes
// the viewer's checks, and QEMU refuses to load two segments on one place.
std::string overlapping_image(const std::string &dir)
{
    std::string data = read_file(BLINK_ELF);
    const size_t phoff = 52, phentsize = 32, phnum_at = 44;
    if (data.size() < phoff + 2 * phentsize || data.compare(phoff + phentsize, phentsize, std::string(phentsize, '\0')) != 0)
        return "";  // no room for a second header: the image has changed
    data.replace(phoff + phentsize, phentsize, data.substr(phoff, phentsize));
    data[phnum_at] = 2;
    const std::string path = dir + "/overlap.elf";
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

struct Case {
    const char *name;
    const char *wrapper;  // script body run with QEMU's arguments, or none
    bool overlapping;     // boot the image with overlapping segments
    int exit_code;
    std::vector<std::string> words;  // each in stderr
};

const Case kCases[] = {
    // QEMU warns and goes on with TCG: the run passes.
    {"WarningAtStart", "exec qemu-system-arm -machine accel=kvm:tcg \"$@\"\n", false, 0,
     {"Z qemu-system-arm: invalid accelerator kvm"}},
    // The wrapper's own words, and a shell's error, then QEMU.
    {"WrapperSpeaksFirst", "echo 'qemu-wrapper: starting' >&2\nno-such-command-for-ledview\nexec qemu-system-arm \"$@\"\n",
     false, 0, {"qemu-wrapper: starting\n", "no-such-command-for-ledview: not found"}},
    // QEMU refuses the image with a message of several lines, all shown.
    {"RefusesOverlappingSegments", nullptr, true, 1,
     {"Z qemu-system-arm: Some ROM regions are overlapping\n",
      "The following two regions overlap",
      "ELF program header segment 1",
      "ledview: qemu-system-arm ended early (exit status 1)"}},
};

class ViewerWithRealQemu : public ::testing::TestWithParam<Case> {};

TEST_P(ViewerWithRealQemu, ShowsQemusWordsAndNoGuestFault)
{
    const Case &c = GetParam();
    const std::string dir = make_temp_dir();
    std::string image = BLINK_ELF;
    if (c.overlapping) {
        image = overlapping_image(dir);
        ASSERT_FALSE(image.empty()) << "no room for a second program header in " << BLINK_ELF;
    }
    std::vector<std::string> args = {"--elf", image, "--fast", "--cycles", "1"};
    if (c.wrapper) {
        write_script(dir + "/qemu-wrapper", std::string("#!/bin/sh\n") + c.wrapper);
        args.insert(args.end(), {"--qemu", dir + "/qemu-wrapper"});
    }

    ProgramResult r = run_program(LEDVIEW, args, 30s);

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    for (const auto &w : c.words)
        EXPECT_NE(r.err.find(w), std::string::npos) << r.err << "without: " << w;
    EXPECT_EQ((r.out + r.err).find("guest fault"), std::string::npos) << r.out << r.err;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerWithRealQemu, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
