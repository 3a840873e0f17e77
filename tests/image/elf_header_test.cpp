// The file the loader is given: a 32-bit little-endian ARM executable with
// one read-execute segment at 0x87800000 that holds .text and nothing else.
#include "image_under_test.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ElfHeader, IsA32BitLittleEndianHardFloatArmExecutableStartingAtTheLoadAddress)
{
    const GElf_Ehdr& h = blink_image().header();
    EXPECT_EQ(h.e_ident[EI_CLASS], ELFCLASS32);
    EXPECT_EQ(h.e_ident[EI_DATA], ELFDATA2LSB);
    EXPECT_EQ(h.e_ident[EI_VERSION], EV_CURRENT);
    // Zero OSABI and ABI version: the file claims no operating-system-specific extensions.
    EXPECT_EQ(h.e_ident[EI_OSABI], 0);
    EXPECT_EQ(h.e_ident[EI_ABIVERSION], 0);
    EXPECT_EQ(h.e_type, ET_EXEC);
    EXPECT_EQ(h.e_machine, 40);  // EM_ARM
    EXPECT_EQ(h.e_version, EV_CURRENT);
    EXPECT_EQ(h.e_entry, 0x87800000u);
    // EABI version 5 in the top byte, hard-float calling convention (0x400).
    EXPECT_EQ(h.e_flags, 0x05000400u) << std::hex << "flags 0x" << h.e_flags;
    // Checks both the header's count and the parsed vector, so the two agree.
    EXPECT_EQ(h.e_phnum, 1);
    EXPECT_EQ(blink_image().program_headers().size(), 1u);
}

TEST(ProgramHeader, IsOneReadExecuteLoadSegmentPlacedAsLinked)
{
    // ASSERT rather than EXPECT, because front() on an empty vector must not be reached.
    ASSERT_EQ(blink_image().program_headers().size(), 1u);
    const GElf_Phdr& p = blink_image().program_headers().front();
    EXPECT_EQ(p.p_type, PT_LOAD);
    EXPECT_EQ(p.p_vaddr, 0x87800000u);
    EXPECT_EQ(p.p_paddr, 0x87800000u) << "the loader places the bytes where they run";
    // Equal sizes mean the segment has no zero-filled tail, so nothing like .bss exists.
    EXPECT_EQ(p.p_filesz, p.p_memsz) << "nothing may be zero-filled at load time";
    EXPECT_GT(p.p_filesz, 0u);
    EXPECT_EQ(p.p_flags, unsigned(PF_R | PF_X)) << "flags " << p.p_flags << ": want R+X, never W";
    // The offset and 0x87800000 are both multiples of 0x10000, so offset and address agree modulo
    // the alignment, as a loadable segment needs.
    EXPECT_EQ(p.p_align, 0x10000u);
    EXPECT_EQ(p.p_offset, 0x10000u);
}

TEST(Sections, OnlyTextIsAllocated)
{
    std::set<std::string> allocated;
    for (const ElfSection& s : blink_image().sections()) {
        // Sections that are not allocated, such as symbol tables and debug information, are not
        // copied by the loader and are ignored here.
        if (s.allocated()) {
            allocated.insert(s.name);
        }
    }
    EXPECT_EQ(allocated, std::set<std::string>{".text"});
}

TEST(Sections, NoneIsWritable)
{
    // Every section is checked, including those that are not allocated.
    for (const ElfSection& s : blink_image().sections()) {
        EXPECT_FALSE(s.writable()) << s.name << " is writable";
    }
}

TEST(Sections, TextIsExactlyTheSegment)
{
    const ElfSection* text = blink_image().section(".text");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(blink_image().program_headers().size(), 1u);
    const GElf_Phdr& p = blink_image().program_headers().front();
    EXPECT_EQ(text->header.sh_type, SHT_PROGBITS);
    EXPECT_TRUE(text->executable());
    // Matching address, offset and size mean the segment's bytes are .text and nothing else, with
    // no padding or other section inside.
    EXPECT_EQ(text->header.sh_addr, p.p_vaddr);
    EXPECT_EQ(text->header.sh_offset, p.p_offset);
    EXPECT_EQ(text->header.sh_size, p.p_filesz);
}
