/*
 * Turns readelf -A text into an AttributeDump by sorting each left-trimmed line into a vendor
 * section, a scope or a tag, with tags kept in printed order. dump_attributes runs the tool
 * through tool_output and hands its output to the parser; lines such as "File: x.o" match no kind
 * and are dropped.
 */
#include "attribute_dump.h"

#include "command.h"

#include <sstream>

const std::string* AttributeDump::value(const std::string& tag) const
{
    // A linear search, so when a tag repeats, for example under two scopes, the first one printed
    // wins.
    for (const auto& [name, printed] : tags) {
        if (name == tag) {
            return &printed;
        }
    }
    return nullptr;
}

AttributeDump parse_attribute_dump(const std::string& readelf_output)
{
    AttributeDump dump;
    std::istringstream lines(readelf_output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        line.erase(0, first);
        const std::string section_prefix = "Attribute Section: ";
        if (line.rfind(section_prefix, 0) == 0) {
            dump.vendor_sections.push_back(line.substr(section_prefix.size()));
        } else if (line.find(" Attributes") != std::string::npos && line.rfind("Tag_", 0) != 0) {
            dump.scopes.push_back(line);
        } else if (line.rfind("Tag_", 0) == 0) {
            // Splitting at the first ": " keeps a value that itself holds ": " whole; a tag line
            // with no ": " gets an empty value.
            const size_t colon = line.find(": ");
            if (colon == std::string::npos) {
                dump.tags.emplace_back(line, "");
            } else {
                dump.tags.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            }
        }
    }
    return dump;
}

AttributeDump dump_attributes(const std::string& elf_path)
{
    return parse_attribute_dump(tool_output(shell_quote(ARM_READELF) + " -A " + shell_quote(elf_path), ARM_READELF,
                                            "binutils-arm-none-eabi", "readelf -A " + elf_path + " failed"));
}
