// QEMU's text made safe to show on a terminal.
#include <gtest/gtest.h>

#include "printable_text.h"

namespace {

TEST(PrintableText, EscapesWhatIsNotPrintableAscii)
{
    const struct {
        std::string in;
        const char *out;
    } cases[] = {
        {"Invalid read at addr 0xF0000000, size 4", "Invalid read at addr 0xF0000000, size 4"},
        {"bad \033[2J\033]0;title\007 register", "bad \\x1B[2J\\x1B]0;title\\x07 register"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"cr\rtab\tdel\x7F", "cr\\x0Dtab\\x09del\\x7F"},
        {"utf-8 \xC3\xA9", "utf-8 \\xC3\\xA9"},
        {"back\\slash", "back\\x5Cslash"},  // so an escape cannot be faked
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable_text(c.in), c.out);
}

} // namespace
