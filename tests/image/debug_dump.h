// What an object's debug information records about its build, as
// arm-none-eabi-readelf --debug-dump prints it: the addresses that its line
// table covers, the compiler switches it was built with, and the macros in
// force before its first source line, which are the compiler's predefines
// and the command line's -D and -U.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Macro name (with its parameter list, if any) -> body, as -dM prints them.
using Macros = std::map<std::string, std::string>;

// The helpers below that run a tool throw std::runtime_error, naming the
// Debian package, when it is missing or fails.

// Addresses that start a row of the line table; end-of-sequence rows,
// which mark the address after the code, are left out.
std::set<uint64_t> line_table_addresses(const std::string& object_path);
std::set<uint64_t> parse_line_table_addresses(const std::string& decodedline_output);

// DW_AT_producer of the first compile unit, e.g.
// "GNU C++17 12.2.1 -mcpu=cortex-a7 ... -O0 ..."; empty when there is none.
std::string producer(const std::string& object_path);

// The macros that the compiler defines before the first line, line 0 of
// the macro information: after every define and undef at line 0, in order.
Macros line_zero_macros(const std::string& object_path);
Macros parse_line_zero_macros(const std::string& macro_output);

// What the cross compiler predefines with the switches of `producer`
// (language and options), from `g++ -dM -E` of an empty file.
Macros compiler_predefines(const std::string& producer);
Macros parse_predefines(const std::string& dm_output);

// The command line's part of the line-0 macros: "NAME=BODY" for a macro
// that the compiler does not predefine with that body, "-UNAME" for a
// predefine that is gone; sorted.
std::vector<std::string> command_line_definitions(const Macros& line_zero, const Macros& predefined);
