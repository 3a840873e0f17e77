// The ARM build attributes of an object or image, as arm-none-eabi-readelf -A
// prints them ("Tag_CPU_name: "Cortex-A7"", "Tag_CPU_arch: v7", ...).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct AttributeDump {
    std::vector<std::string> vendor_sections;  // "Attribute Section: NAME" lines
    std::vector<std::string> scopes;           // "File Attributes", "Section Attributes:", ...
    std::vector<std::pair<std::string, std::string>> tags;  // in printed order

    // Printed value of `tag`, or nullptr when the tag is absent.
    const std::string* value(const std::string& tag) const;
};

// Runs the readelf that the build found; throws std::runtime_error, naming the
// Debian package, when it is missing or fails.
AttributeDump dump_attributes(const std::string& elf_path);

// The same, from readelf -A output already in hand.
AttributeDump parse_attribute_dump(const std::string& readelf_output);
