#include "debug_dump.h"

#include "command.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace {

std::string readelf_debug_dump(const std::string& what, const std::string& object_path)
{
    // -W stops readelf from breaking wide lines, so each row and value stays on one line for the
    // parsers.
    return tool_output(shell_quote(ARM_READELF) + " -W --debug-dump=" + what + " " + shell_quote(object_path),
                       ARM_READELF, "binutils-arm-none-eabi",
                       "readelf --debug-dump=" + what + " " + object_path + " failed");
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    // Splitting on any whitespace means runs of spaces between columns yield no empty words.
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

bool all_digits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool is_address(const std::string& s)
{
    // Accepts a bare "0" or "0x" followed by at least one hex digit, the two forms the line table
    // prints.
    return s == "0" || (s.size() > 2 && s.rfind("0x", 0) == 0 &&
                        std::all_of(s.begin() + 2, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }));
}

std::string trim_right(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.pop_back();
    }
    return s;
}

// "NAME BODY" or "NAME(ARGS) BODY" into the map; a bare "NAME" has an empty body.
void define(Macros& macros, const std::string& definition)
{
    // Splits at the first space, so a function-like macro "MAX(a,b) ((a) > (b) ? (a) : (b))" is
    // keyed on "MAX(a,b)".
    const size_t space = definition.find(' ');
    if (space == std::string::npos) {
        macros[definition] = "";
    } else {
        macros[definition.substr(0, space)] = trim_right(definition.substr(space + 1));
    }
}

}  // namespace

std::set<uint64_t> parse_line_table_addresses(const std::string& decodedline_output)
{
    // Rows read "FILE LINE ADDRESS [VIEW] [x]"; an end of sequence has "-"
    // for LINE. The file name may hold spaces, so look for LINE ADDRESS.
    std::set<uint64_t> addresses;
    std::istringstream lines(decodedline_output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = words(line);
        // Starts at word 1 because the file name takes at least word 0. The first digit word
        // followed by an address is taken, so "17 0x4" gives 0x4, while an end-of-sequence row "-
        // 0x1c" and the heading row have no such pair and add nothing.
        for (size_t i = 1; i + 1 < w.size(); ++i) {
            if (all_digits(w[i]) && is_address(w[i + 1])) {
                // Base 16 reads both "0" and "0x14", since the 0x prefix is allowed in base 16.
                addresses.insert(std::stoull(w[i + 1], nullptr, 16));
                break;
            }
        }
    }
    return addresses;
}

std::set<uint64_t> line_table_addresses(const std::string& object_path)
{
    return parse_line_table_addresses(readelf_debug_dump("decodedline", object_path));
}

std::string producer(const std::string& object_path)
{
    // "<d>   DW_AT_producer    : (indirect string, offset: 0x1a72): GNU C++17 ..."
    std::istringstream lines(readelf_debug_dump("info --dwarf-depth=1", object_path));
    for (std::string line; std::getline(lines, line);) {
        const size_t attribute = line.find("DW_AT_producer");
        if (attribute == std::string::npos) {
            continue;
        }
        // Only the first producer line counts; with no ": " after the attribute the result is
        // empty.
        size_t value = line.find(": ", attribute);
        if (value == std::string::npos) {
            return "";
        }
        value += 2;
        if (line.compare(value, 1, "(") == 0) {
            const size_t closed = line.find("): ", value);
            // If the parenthesised note is never closed by "): ", value moves to the end and the
            // result is empty.
            value = closed == std::string::npos ? line.size() : closed + 3;
        }
        return trim_right(line.substr(value));
    }
    return "";
}

Macros parse_line_zero_macros(const std::string& macro_output)
{
    // " DW_MACRO_define_strp - lineno : 0 macro : __STDC__ 1"
    // " DW_MACRO_undef_strp - lineno : 0 macro : __ARM_NEON_FP"
    Macros macros;
    std::istringstream lines(macro_output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> w = words(line);
        const std::string op = w.empty() ? "" : w.front();
        // Prefix matching covers both the DW_MACRO_ and DW_MACINFO_ names and their plain and
        // _strp forms.
        const bool defines = op.rfind("DW_MACRO_define", 0) == 0 || op.rfind("DW_MACINFO_define", 0) == 0;
        const bool undefines = op.rfind("DW_MACRO_undef", 0) == 0 || op.rfind("DW_MACINFO_undef", 0) == 0;
        const size_t lineno = line.find("lineno : ");
        const size_t text = line.find(" macro : ");
        // The text between "lineno : " and " macro : " must be exactly the word "0". Start_file
        // lines, which print "lineno:" without the space, and directives at later lines are
        // skipped.
        if ((!defines && !undefines) || lineno == std::string::npos || text == std::string::npos ||
            words(line.substr(lineno + 9, text - lineno - 9)) != std::vector<std::string>{"0"}) {
            continue;
        }
        const std::string definition = line.substr(text + 9);
        // Applying directives in order leaves the map as the last one sets it: __thumb2__ defined
        // and then undefined ends absent, and __ARM_ARCH 7 then 8 ends as 8.
        if (defines) {
            define(macros, definition);
        } else {
            // An undef carries only the name; trimming trailing spaces makes it match the stored
            // key.
            macros.erase(trim_right(definition));
        }
    }
    return macros;
}

Macros line_zero_macros(const std::string& object_path)
{
    return parse_line_zero_macros(readelf_debug_dump("macro", object_path));
}

Macros parse_predefines(const std::string& dm_output)
{
    Macros macros;
    std::istringstream lines(dm_output);
    const std::string prefix = "#define ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) {
            define(macros, line.substr(prefix.size()));
        }
    }
    return macros;
}

Macros compiler_predefines(const std::string& producer)
{
    // "GNU C++17 12.2.1 20221205 -mcpu=cortex-a7 -mthumb -O0 ..."
    const std::vector<std::string> w = words(producer);
    // The second word must start with C, so "C++17" and "C11" pass and any other producer throws.
    if (w.size() < 2 || w[0] != "GNU" || w[1].rfind("C", 0) != 0) {
        throw std::runtime_error("not made by GCC's C or C++ compiler: producer \"" + producer + "\"");
    }
    // -x sets the language, because stdin gives the compiler no file extension to go by.
    std::string command = shell_quote(ARM_GXX) + (w[1].rfind("C++", 0) == 0 ? " -x c++" : " -x c");
    // Only words starting with "-" are passed on; "GNU", the language, the version and the date
    // are dropped.
    for (const std::string& option : w) {
        if (option.rfind("-", 0) == 0) {
            command += " " + shell_quote(option);
        }
    }
    command += " -dM -E - < /dev/null";
    return parse_predefines(tool_output(command, ARM_GXX, "gcc-arm-none-eabi", command + " failed"));
}

std::vector<std::string> command_line_definitions(const Macros& line_zero, const Macros& predefined)
{
    std::vector<std::string> out;
    for (const auto& [name, body] : line_zero) {
        const auto it = predefined.find(name);
        // A name the compiler does not predefine, or predefines with another body, counts as a -D:
        // __ARM_ARCH 8 against a predefined 7 gives "__ARM_ARCH=8".
        if (it == predefined.end() || it->second != body) {
            out.push_back(name + "=" + body);
        }
    }
    for (const auto& [name, body] : predefined) {
        if (line_zero.count(name) == 0) {
            out.push_back("-U" + name);
        }
    }
    // One sort orders both kinds together; '-' sorts before letters and '_', giving
    // "-U__thumb2__", "ARCH=arm", "__ARM_ARCH=8".
    std::sort(out.begin(), out.end());
    return out;
}
