/*
 * Decides whether a file can be booted, with the cheapest tests first. stat rules out a missing
 * path, a folder or a special file. Then the first bytes are compared with the ELF magic, and
 * libelf checks the header and the program headers. The magic test is kept apart from libelf so
 * that a file libelf cannot open is still named either a damaged ELF or no ELF at all. Every
 * answer but the empty one starts with the path.
 */
#include "image_check.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gelf.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string machine_name(unsigned machine)
{
    switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_AARCH64: return "AArch64";
    case EM_RISCV: return "RISC-V";
    case EM_MIPS: return "MIPS";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "PowerPC64";
    }
    return "machine " + std::to_string(machine);
}

std::string type_name(unsigned type)
{
    switch (type) {
    case ET_REL: return "a relocatable object";
    case ET_DYN: return "a shared object";
    case ET_CORE: return "a core dump";
    }
    return "of type " + std::to_string(type);
}

// What is wrong with an open ELF of file_size bytes, or "". elf_magic:
// the file starts as an ELF file does, whatever libelf makes of the rest.
std::string elf_problem(Elf *elf, uint64_t file_size, bool elf_magic)
{
    // elf_getident is asked only of an ELF-kind handle; an archive or unknown data gives null, and
    // the wording then rests on the magic bytes.
    const char *ident = elf_kind(elf) == ELF_K_ELF ? elf_getident(elf, nullptr) : nullptr;
    if (ident == nullptr)
        return elf_magic ? "is a truncated or damaged ELF file" : "is not an ELF file";
    if (ident[EI_DATA] != ELFDATA2LSB)
        return "is a big-endian ELF, not little-endian";
    GElf_Ehdr eh;
    if (gelf_getehdr(elf, &eh) == nullptr)
        return std::string("has a damaged ELF header (") + elf_errmsg(-1) + ")";
    // The machine is tested before the class, so a 64-bit x86 file reads "is for x86-64, not ARM"
    // rather than only naming its width; gelf reads the header of either class.
    if (eh.e_machine != EM_ARM)
        return "is for " + machine_name(eh.e_machine) + ", not ARM";
    if (ident[EI_CLASS] != ELFCLASS32)
        return "is a 64-bit ELF, not 32-bit";
    if (eh.e_type != ET_EXEC)
        return "is " + type_name(eh.e_type) + ", not an executable";

    // libelf quietly sees no program header at all where the table is cut off.
    if (eh.e_phoff > file_size || uint64_t(eh.e_phnum) * eh.e_phentsize > file_size - eh.e_phoff)
        return "is truncated: the program headers end past the end of the file";
    size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0)
        return std::string("has damaged program headers (") + elf_errmsg(-1) + ")";
    bool loads = false;
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf, static_cast<int>(i), &ph) == nullptr)
            return std::string("has damaged program headers (") + elf_errmsg(-1) + ")";
        // A segment that takes no memory has nothing to load and does not count.
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        // The offset is tested first so that file_size - p_offset cannot wrap; with a 1000-byte
        // file, an offset of 900 and 200 bytes in the file, 200 > 100 reports truncation.
        if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset)
            return "is truncated: a loadable segment ends past the end of the file";
        loads = true;
    }
    if (!loads)
        return "has no loadable segment";
    return "";
}

} // namespace

std::string image_problem(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return "image not found: " + path + " (build it with make)";
        return "cannot reach the image " + path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode))
        return path + " is a directory, not an image";
    if (!S_ISREG(st.st_mode))
        return path + " is not a regular file";

    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    char magic[SELFMAG] = {};
    bool elf_magic = pread(fd, magic, SELFMAG, 0) == SELFMAG && std::memcmp(magic, ELFMAG, SELFMAG) == 0;
    std::string problem;
    // libelf needs elf_version before elf_begin; a failure here gives a message that does not name
    // the file.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        problem = std::string("cannot read ELF files: ") + elf_errmsg(-1);
    } else if (Elf *elf = elf_begin(fd, ELF_C_READ, nullptr)) {
        problem = elf_problem(elf, static_cast<uint64_t>(st.st_size), elf_magic);
        if (!problem.empty())
            problem = path + " " + problem;
        elf_end(elf);
    } else {
        problem = path + (elf_magic ? " is a truncated or damaged ELF file" : " is not an ELF file");
    }
    close(fd);
    return problem;
}
