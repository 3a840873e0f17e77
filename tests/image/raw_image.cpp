/*
 * Compares a raw binary file with an ELF image's single PT_LOAD segment. It collects the indices
 * of the loadable program headers and requires exactly one. It then reads the whole file and
 * reports a size mismatch and the first differing byte in one message. An empty result means the
 * file and the segment match.
 */
#include "raw_image.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

std::string raw_image_differences(const ElfFile& elf, const std::string& bin_path)
{
    std::vector<size_t> loads;
    for (size_t i = 0; i < elf.program_headers().size(); ++i) {
        if (elf.program_headers()[i].p_type == PT_LOAD) {
            loads.push_back(i);
        }
    }
    std::ostringstream why;
    // Zero or several loadable segments stop the check here, because no single segment is left to
    // compare against.
    if (loads.size() != 1) {
        why << elf.path() << " has " << loads.size() << " loadable segments, not one";
        return why.str();
    }
    const std::vector<uint8_t>& segment = elf.segment_bytes(loads.front());

    std::ifstream in(bin_path, std::ios::binary);
    if (!in) {
        return "cannot read " + bin_path;
    }
    const std::vector<uint8_t> bin{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    if (bin.size() != segment.size()) {
        why << bin_path << " holds " << bin.size() << " bytes, the segment " << segment.size();
    }
    // Only the shared prefix is compared, so a file that is a strict prefix of the segment gets
    // only the size message.
    for (size_t i = 0; i < bin.size() && i < segment.size(); ++i) {
        if (bin[i] != segment[i]) {
            // A positive tellp means the size message was already written, so a separator goes
            // first; std::hex stays set for both byte values.
            why << (why.tellp() > 0 ? "; " : "") << "first difference at offset 0x" << std::hex << i << ": 0x"
                << unsigned(bin[i]) << " in " << bin_path << ", 0x" << unsigned(segment[i]) << " in the segment";
            break;
        }
    }
    return why.str();
}
