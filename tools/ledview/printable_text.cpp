/*
 * Copies printable ASCII through and turns every other byte, and the backslash, into a
 * four-character \xNN escape.
 */
#include "printable_text.h"

#include <cstdio>

std::string printable_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        // An escaped backslash keeps a literal "\x41" in the input apart from an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    return out;
}
