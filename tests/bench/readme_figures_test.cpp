// The figures block of README.md must be what `make bench` prints for the
// image: the same lines, in the same order, character for character. The
// block is looked for in the output of the real blink_figures program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "elf_image.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of the first fenced block after the "## Figures" heading.
std::vector<std::string> figures_block(const std::vector<std::string>& readme) {
    auto heading = std::find_if(readme.begin(), readme.end(),
                                [](const std::string& l) { return l.rfind("## Figures", 0) == 0; });
    auto open = std::find_if(heading, readme.end(), [](const std::string& l) { return l.rfind("```", 0) == 0; });
    if (open == readme.end()) return {};
    auto close = std::find_if(open + 1, readme.end(), [](const std::string& l) { return l.rfind("```", 0) == 0; });
    if (close == readme.end()) return {};
    return {open + 1, close};
}

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Output {
    int exit_code = -1;
    std::string text;  // stdout and stderr
};

// blink_figures bounds its own emulator runs (60 s each).
Output run_figures(const std::string& elf) {
    Output out;
    const std::string command = shell_quote(BLINK_FIGURES) + " " + shell_quote(elf) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> chunk{};
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.text.append(chunk.data(), n);
    const int status = pclose(pipe);
    out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string framed(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "  |" + l + "|\n";
    return s;
}

TEST(ReadmeFigures, AreLinesThatMakeBenchPrintsForTheImage) {
    std::ifstream in(README_PATH);
    ASSERT_TRUE(in) << "cannot read " << README_PATH;
    std::stringstream readme;
    readme << in.rdbuf();
    const std::vector<std::string> block = figures_block(lines_of(readme.str()));
    ASSERT_FALSE(block.empty()) << README_PATH << " has no fenced block under \"## Figures\"";

    const Output out = run_figures(bench::image_path());
    ASSERT_EQ(out.exit_code, 0) << BLINK_FIGURES << " failed:\n" << out.text;
    const std::vector<std::string> printed = lines_of(out.text);
    EXPECT_NE(std::search(printed.begin(), printed.end(), block.begin(), block.end()), printed.end())
        << "the README's figures block:\n" << framed(block) << "is not a run of the lines printed:\n"
        << framed(printed);
}

}  // namespace
