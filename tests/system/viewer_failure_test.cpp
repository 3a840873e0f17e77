// ledview when things are wrong: a bad command line, image, waveform file
// or QEMU, a QEMU that ends or misbehaves. Each ends with a message and a
// non-zero status, in bounded time, and leaves no process behind.
#include <gtest/gtest.h>

#include <cstddef>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "run_program.h"

namespace {

using namespace std::chrono_literals;

// Command lines refused before QEMU starts, with exit status 2. Each runs
// in a fresh folder, "{dir}" in the arguments and words, that holds a copy
// of the image, bad images made from it and an earlier waveform; the QEMU
// given by default is a script that leaves a mark if it is started. None
// of these files may change.
struct Refusal {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> words;              // each in stderr
    std::vector<std::string> absent = {};        // none in stderr
    std::optional<std::string> path = {};        // $PATH for the run
    std::optional<std::string> stdout_path = {}; // standard output, instead of a fresh file
};

void PrintTo(const Refusal &c, std::ostream *os)
{
    *os << c.name;
}

const Refusal kRefusals[] = {
    // The command line itself.
    {"ZeroCycles", {"--cycles", "0"}, {"--cycles wants a whole number from 1 to 1000000000"}},
    {"OptionForAValue", {"--elf", "--fast"}, {"--elf needs a value (got the option --fast)"}},
    // The image.
    {"MissingImage", {"--elf", "/nonexistent/blink.elf"}, {"image not found: /nonexistent/blink.elf"}},
    {"DirectoryImage", {"--elf", "{dir}"}, {"{dir} is a directory"}},
    {"EmptyImage", {"--elf", "{dir}/empty.elf"}, {"{dir}/empty.elf is not an ELF file"}},
    {"TextImage", {"--elf", "{dir}/text.elf"}, {"{dir}/text.elf is not an ELF file"}},
    {"HostProgram", {"--elf", "/bin/true"}, {"/bin/true is for", ", not ARM"}},
    {"ArmObject", {"--elf", "{build}/main.o"}, {"main.o is a relocatable object, not an executable"}},
    {"SixtyFourBit", {"--elf", "{dir}/64-bit.elf"}, {"{dir}/64-bit.elf is a 64-bit ELF"}},
    {"BigEndian", {"--elf", "{dir}/big-endian.elf"}, {"{dir}/big-endian.elf is a big-endian ELF"}},
    {"CutInTheHeader", {"--elf", "{dir}/cut-30.elf"}, {"{dir}/cut-30.elf is a truncated or damaged ELF file"}},
    {"CutInTheProgramHeaders", {"--elf", "{dir}/cut-60.elf"}, {"{dir}/cut-60.elf is truncated: the program headers"}},
    {"CutBeforeTheSegment", {"--elf", "{dir}/cut-4096.elf"}, {"{dir}/cut-4096.elf is truncated: a loadable segment"}},
    {"NoSegment", {"--elf", "{dir}/no-segment.elf"}, {"{dir}/no-segment.elf has no loadable segment"}},
    // The waveform file: never the image, by whatever name.
    {"VcdIsTheImage", {"--elf", "{dir}/copy.elf", "--vcd", "{dir}/copy.elf"}, {"--vcd {dir}/copy.elf is the image"}},
    {"VcdIsTheImageSpeltOtherwise", {"--elf", "{dir}/copy.elf", "--vcd", "{dir}/./copy.elf"}, {"is the image"}},
    {"VcdIsAHardLinkToTheImage", {"--elf", "{dir}/copy.elf", "--vcd", "{dir}/hard-link.elf"}, {"is the image"}},
    {"VcdIsASymlinkToTheImage", {"--elf", "{dir}/copy.elf", "--vcd", "{dir}/symlink.elf"}, {"is the image"}},
    {"VcdIsADirectory", {"--vcd", "{dir}"}, {"--vcd {dir} is a directory"}},
    {"VcdFolderMissing", {"--vcd", "{dir}/no/such/pins.vcd"}, {"folder {dir}/no/such does not exist"}},
    {"VcdFolderIsAFile", {"--vcd", "{dir}/text.elf/pins.vcd"}, {"{dir}/text.elf is not a directory"}},
    // Nor QEMU, which it would wipe (and QEMU would then not run).
    {"VcdIsQemu", {"--vcd", "{dir}/qemu-system-arm"},
     {"--vcd {dir}/qemu-system-arm is the QEMU program {dir}/qemu-system-arm"}},
    {"VcdIsTheQemuFoundOnPath", {"--qemu", "qemu-system-arm", "--vcd", "{dir}/qemu-hard-link"},
     {"--vcd {dir}/qemu-hard-link is the QEMU program {dir}/qemu-system-arm"}, {}, "{dir}"},
    // Nor what the lines go to: the two would overwrite each other.
    {"VcdIsStandardOutput", {"--vcd", "/dev/stdout"}, {"--vcd /dev/stdout is what standard output writes to"}},
    {"VcdIsTheFileStandardOutputWrites", {"--vcd", "{dir}/out.txt"},
     {"--vcd {dir}/out.txt is what standard output writes to"}, {}, {}, "{dir}/out.txt"},
    {"VcdIsStandardError", {"--vcd", "/dev/stderr"}, {"--vcd /dev/stderr is what standard error writes to"}},
    // QEMU. A package is named only when it is missing, and never for a
    // program the user named by its path.
    {"QemuNotOnPathThoughInstalled", {"--qemu", "qemu-system-arm"},
     {"qemu-system-arm not found on PATH", "the Debian package qemu-system-arm is installed"}, {"apt-get"},
     "{dir}/no/such"},
    {"QemuNotOnPathNorInstalled", {"--qemu", "qemu-system-arm"},
     {"qemu-system-arm not found on PATH: apt-get install qemu-system-arm"}, {}, "{dir}/bin"},
    {"OtherQemuNotOnPath", {"--qemu", "my-qemu"}, {"my-qemu not found on PATH"}, {"apt-get", "package"}, "{dir}/bin"},
    {"QemuPathMissing", {"--qemu", "/nonexistent/qemu-system-arm"},
     {"--qemu /nonexistent/qemu-system-arm does not exist"}, {"apt-get", "package"}},
    // The earlier waveform stays as it was when QEMU cannot be run at all.
    {"QemuCannotRun", {"--qemu", "{dir}/no-interpreter", "--vcd", "{dir}/old.vcd"},
     {"cannot run {dir}/no-interpreter: No such file or directory"}},
    {"QemuIsADirectory", {"--qemu", "{dir}"}, {"--qemu {dir} is a directory"}},
    {"QemuNotExecutable", {"--qemu", "{dir}/text.elf"}, {"--qemu {dir}/text.elf is not executable"}},
    {"QemuEmpty", {"--qemu", ""}, {"--qemu wants a program name, not an empty string"}},
};

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A copy of the image with the bytes at offset replaced.
void patched_copy(const std::string &image, const std::string &to, size_t offset,
                  const std::string &bytes)
{
    std::string data = read_file(image);
    data.replace(offset, bytes.size(), bytes);
    std::ofstream(to, std::ios::binary) << data;
}

class ViewerRefuses : public ::testing::TestWithParam<Refusal> {
protected:
    void SetUp() override
    {
        dir_ = make_temp_dir();
        const std::string image = read_file(BLINK_ELF);
        ASSERT_GT(image.size(), 4096u);
        std::ofstream(dir_ + "/copy.elf", std::ios::binary) << image;
        ASSERT_EQ(link((dir_ + "/copy.elf").c_str(), (dir_ + "/hard-link.elf").c_str()), 0);
        ASSERT_EQ(symlink("copy.elf", (dir_ + "/symlink.elf").c_str()), 0);
        std::ofstream(dir_ + "/empty.elf");
        std::ofstream(dir_ + "/text.elf") << "this is not an image\n";
        for (size_t size : {30, 60, 4096})
            std::ofstream(dir_ + "/cut-" + std::to_string(size) + ".elf", std::ios::binary)
                << image.substr(0, size);
        patched_copy(BLINK_ELF, dir_ + "/64-bit.elf", EI_CLASS, std::string(1, ELFCLASS64));
        patched_copy(BLINK_ELF, dir_ + "/big-endian.elf", EI_DATA, std::string(1, ELFDATA2MSB));
        patched_copy(BLINK_ELF, dir_ + "/no-segment.elf", offsetof(Elf32_Ehdr, e_phnum),
                     std::string(2, '\0'));
        write_script(dir_ + "/qemu-system-arm", kFakeQemu);
        ASSERT_EQ(link((dir_ + "/qemu-system-arm").c_str(), (dir_ + "/qemu-hard-link").c_str()), 0);
        write_script(dir_ + "/no-interpreter", "#!/nonexistent/sh\n");
        // dpkg-query as it answers for a package that is not installed
        std::filesystem::create_directory(dir_ + "/bin");
        write_script(dir_ + "/bin/dpkg-query",
                     "#!/bin/sh\necho \"dpkg-query: no packages found matching qemu-system-arm\" >&2\nexit 1\n");
        std::ofstream(dir_ + "/old.vcd") << kOldWaveform;
        std::ofstream(dir_ + "/out.txt");
    }

    static constexpr const char *kFakeQemu = "#!/bin/sh\ntouch \"$0.started\"\nexit 1\n";
    static constexpr const char *kOldWaveform = "$comment an earlier run $end\n";
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
};

TEST_P(ViewerRefuses, BeforeQemuStartsOrAnythingIsWritten)
{
    const Refusal &c = GetParam();
    auto fill = [&](const std::string &text) {
        return replace_all(replace_all(text, "{dir}", dir_), "{build}",
                           std::filesystem::path(BLINK_ELF).parent_path().string());
    };
    std::vector<std::string> args = {"--elf", BLINK_ELF, "--qemu", dir_ + "/qemu-system-arm",
                                     "--cycles", "1"};
    for (const auto &a : c.args)
        args.push_back(fill(a));
    std::optional<std::string> path;
    if (c.path)
        path = fill(*c.path);
    ChildSetup setup;
    if (c.stdout_path)
        setup.stdout_path = fill(*c.stdout_path);

    ProgramResult r = run_program(LEDVIEW, args, 20s, path, setup);

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    for (const auto &w : c.words)
        EXPECT_NE(r.err.find(fill(w)), std::string::npos) << r.err << "without: " << fill(w);
    for (const auto &w : c.absent)
        EXPECT_EQ(r.err.find(w), std::string::npos) << r.err << "with: " << w;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/qemu-system-arm.started")) << "QEMU was started";
    EXPECT_EQ(read_file(dir_ + "/copy.elf"), read_file(BLINK_ELF)) << "the image was changed";
    EXPECT_EQ(read_file(dir_ + "/qemu-system-arm"), kFakeQemu) << "QEMU was changed";
    EXPECT_EQ(read_file(dir_ + "/old.vcd"), kOldWaveform) << "the earlier waveform was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// A stand-in for QEMU: a script that writes log lines to its standard
// output, where QEMU writes its log (-D /dev/stdout), and its own messages
// to stderr, then ends or waits. A waiting one first starts a child of its
// own (sleep), which also holds both pipes open, and writes its pid beside
// itself, to show that the whole process group is ended.
std::string dr_write(uint32_t value)
{
    char line[160];
    std::snprintf(line, sizeof line,
                  "echo \"memory_region_ops_write cpu 0 mr 0x1 addr 0x20a8000 value 0x%x size 4 name 'imx.gpio'\"\n",
                  value);
    return line;
}

const std::string kStartSleeper = "sleep 300 &\necho $! > \"$0.pid\"\n";
const std::string kWait = "wait\n";
// Two whole blink cycles and the start of a third, from power-up.
const std::string kTwoCycles = dr_write(0x00) + dr_write(0x40) + dr_write(0x00) + dr_write(0x80) +
                               dr_write(0xC0) + dr_write(0x40) + dr_write(0x00) + dr_write(0x80) +
                               dr_write(0xC0);

struct FakeCase {
    const char *name;
    std::string script;
    std::vector<std::string> args;
    std::vector<std::string> words;  // each expected in stderr or stdout
    bool waits;                      // the fake started a sleeper
    bool guest_fault = false;        // the run is to be called a guest fault
};

const FakeCase kFakes[] = {
    {"ExitsAtOnce",
     "echo \"qemu-system-arm: could not load kernel 'blink.elf'\" >&2\nexit 1\n",
     {},
     {"qemu-system-arm: could not load kernel 'blink.elf'", "qemu-system-arm ended early (exit status 1)"}, false},
    {"EndsMidRun",
     dr_write(0x00) + dr_write(0x00) + dr_write(0x40) + "exit 0\n",
     {"--cycles", "3"},
     {"qemu-system-arm ended early (exit status 0)"}, false},
    // QEMU's messages as it prints them with -msg timestamp=on, and in the
    // form without a date that its thread code prints before aborting.
    {"SaysWhyItEndsWithADate",
     "echo '2026-12-14T12:03:18.113231Z qemu-system-arm: terminating on signal 15 from pid 1' >&2\nexit 0\n",
     {"--cycles", "3"},
     {"2026-12-14T12:03:18.113231Z qemu-system-arm: terminating on signal 15 from pid 1",
      "qemu-system-arm ended early (exit status 0)"}, false},
    {"CannotCreateAThread",
     "echo 'qemu: qemu_thread_create: Resource temporarily unavailable' >&2\nkill -ABRT $$\n",
     {"--cycles", "3"},
     {"qemu: qemu_thread_create: Resource temporarily unavailable",
      "qemu-system-arm ended early (killed by signal 6"}, false},
    // A wrapper's own words on stderr, as a shell prints them.
    {"WrapperSaysKilled",
     dr_write(0x00) + "echo Killed >&2\nexit 137\n",
     {"--cycles", "3"},
     {"Killed\n", "qemu-system-arm ended early (exit status 137)"}, false},
    // QEMU ends while a process it leaves behind holds its log open: the
    // end is still seen, well before --seconds.
    {"EndsWhileItsLogIsHeld",
     kStartSleeper + dr_write(0x00) + "exit 3\n",
     {"--seconds", "100"},
     {"qemu-system-arm ended early (exit status 3)"}, true},
    {"ReportsADataAbort",
     kStartSleeper +
     "echo \"Invalid read at addr 0xF0000000, size 4, region '(null)', reason: rejected\"\n"
     "echo 'Taking exception 4 [Data Abort] on CPU 0'\n"
     "echo '...from EL3 to EL3'\n" + kWait,
     {"--cycles", "3"},
     {"guest fault: Invalid read at addr 0xF0000000"}, true, true},
    {"ReportsAGuestError",
     kStartSleeper + "echo '[imx.gpio]imx_gpio_read: Bad register at offset 0x40'\n" + kWait,
     {"--cycles", "3"},
     {"guest fault: [imx.gpio]imx_gpio_read: Bad register at offset 0x40"}, true, true},
    // A guest that never blinks, or only sets its pins up, does not pass.
    {"SeesNoPinChange", kStartSleeper + kWait, {"--seconds", "1"}, {"no blink seen: no pin change"}, true},
    {"SeesOnlyTheSetUp",
     kStartSleeper + dr_write(0x00) + kWait,
     {"--seconds", "1"},
     {"no blink seen: pins set up, never switched"}, true},
    // Blinking DR alone, with no clock gate, pad or pin direction set: on
    // a board the LEDs would stay dark.
    {"BlinksWithoutTheSetUp",
     kStartSleeper + kTwoCycles + kWait,
     {"--cycles", "2"},
     {"set-up incomplete at the first blink: CCGR0 not 0xFFFFFFFF",
      "red pad NAND_DATA04 not routed to GPIO4, green pad NAND_DATA05 not routed to GPIO4, "
      "red pin not an output (GDIR bit 6), green pin not an output (GDIR bit 7)"}, true},
    // Bytes without a newline, without end: the viewer cuts the line short,
    // shows its bytes escaped, and ends QEMU.
    {"WritesALineWithoutEnd",
     kStartSleeper + "cat /dev/zero\n",
     {"--cycles", "3"},
     {"wrote a log line longer than 16384 bytes: \\x00\\x00"}, true},
    {"WritesControlBytes",
     kStartSleeper + "printf '[imx.gpio] bad \\033[2J register\\n'\n" + kWait,
     {"--cycles", "3"},
     {"guest fault: [imx.gpio] bad \\x1B[2J register"}, true, true},
    {"BreaksThePattern",
     kStartSleeper + dr_write(0x00) + dr_write(0x40) + dr_write(0x80) + kWait,
     {"--seconds", "1"},
     {"pattern broken: cycle 1: on after off, expected both low"}, true},
    // Only green blinks, for ever: no cycle ever completes, nor do the pins
    // stand still, yet a run counting cycles ends at the first wrong change.
    {"BreaksThePatternWhileCountingCycles",
     kStartSleeper + dr_write(0x00) + "while :; do\n" + dr_write(0x80) + dr_write(0x00) + "sleep 0.05\ndone\n",
     {"--cycles", "3"},
     {"stopped (pattern broken)", "pattern broken: cycle 0: on after both low, expected off"}, true},
};

class ViewerWithFakeQemu : public ::testing::TestWithParam<FakeCase> {};

TEST_P(ViewerWithFakeQemu, ExplainsFailsAndLeavesNothingRunning)
{
    const FakeCase &c = GetParam();
    const std::string dir = make_temp_dir();
    const std::string fake = dir + "/qemu-system-arm";
    write_script(fake, "#!/bin/sh\n" + c.script);

    std::vector<std::string> args = {"--elf", BLINK_ELF, "--qemu", fake};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult r = run_program(LEDVIEW, args, 20s);

    ASSERT_TRUE(r.finished) << "viewer hung";
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    for (const auto &w : c.words)
        EXPECT_NE((r.err + r.out).find(w), std::string::npos) << r.out << r.err << "without: " << w;
    EXPECT_EQ((r.err + r.out).find("guest fault") != std::string::npos, c.guest_fault) << r.out << r.err;
    if (c.waits) {
        std::string pid = read_file(fake + ".pid");
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(eventually([&] { return !is_running(std::stoi(pid)); }, 5s))
            << "the fake's child is still running";
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerWithFakeQemu, ::testing::ValuesIn(kFakes),
                         [](const auto &info) { return std::string(info.param.name); });

// `ledview --help` lists each exit status with what gives it. Each case
// here must end with the status whose entry names it, and no other entry
// may claim it.
std::map<std::string, std::string> exit_status_entries(const std::string &help)
{
    std::map<std::string, std::string> entries;
    std::istringstream in(help.substr(help.find("Exit status:\n") + 1));
    std::string line, status;
    std::getline(in, line);  // the heading
    while (std::getline(in, line) && line.rfind("  ", 0) == 0) {
        std::istringstream words(line);
        std::string word;
        if (line[2] != ' ')  // "  1      ...": a new entry; else it goes on
            words >> status;
        while (words >> word)
            entries[status] += word + " ";
    }
    return entries;
}

TEST(ViewerExitStatus, IsTheOneHelpGivesForTheCase)
{
    const std::string help = run_program(LEDVIEW, {"--help"}, 10s).out;
    const auto entries = exit_status_entries(help);
    ASSERT_EQ(entries.size(), 4u) << help;  // 0, 1, 2 and 128+N

    const struct {
        std::vector<std::string> args;
        std::optional<std::string> stdout_path;
        int status;
        const char *words;  // in that status's entry, and in no other
    } cases[] = {
        {{"--cycles", "1"}, std::nullopt, 0, "blinked"},
        {{"--cycles", "1", "--vcd", "/dev/full"}, std::nullopt, 1, "a write to standard output or the --vcd file failed"},
        {{"--cycles", "1"}, "/dev/full", 1, "a write to standard output or the --vcd file failed"},
        {{"--cycles", "1", "--vcd", "/proc/sys/kernel/ostype"}, std::nullopt, 2, "a --vcd file that cannot be opened"},
        {{"--cycles", "x"}, std::nullopt, 2, "a bad command line"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--elf", BLINK_ELF, "--fast"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildSetup setup;
        setup.stdout_path = c.stdout_path;
        ProgramResult r = run_program(LEDVIEW, args, 30s, std::nullopt, setup);
        ASSERT_TRUE(r.finished) << c.words;
        EXPECT_EQ(r.exit_code, c.status) << c.words << "\n" << r.err;
        for (const auto &[status, entry] : entries)
            EXPECT_EQ(entry.find(c.words) != std::string::npos, status == std::to_string(c.status))
                << "\"" << c.words << "\" in the entry for " << status << ": " << entry;
    }
}

} // namespace
