// Tells Linux and Solaris x86 ELF binaries apart by their sections and notes,
// and whether the file is prelinked. One template over the 32- and 64-bit forms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ScanLogger.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEDirSearchBasic.h"

// The ELF structures as the file holds them.
namespace tmelf {
// The 32-bit ELF file header in file layout; because the asserts below rule out padding, one raw
// read fills it.
struct Elf32_Ehdr {
    uint8_t e_ident[16];
    uint16_t e_type, e_machine;
    uint32_t e_version, e_entry, e_phoff, e_shoff, e_flags;
    uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};
struct Elf32_Shdr {
    uint32_t sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_addralign,
        sh_entsize;
};
struct Elf32_Nhdr {
    uint32_t n_namesz, n_descsz, n_type;
};
struct Elf64_Ehdr {
    uint8_t e_ident[16];
    uint16_t e_type, e_machine;
    uint32_t e_version;
    uint64_t e_entry, e_phoff, e_shoff;
    uint32_t e_flags;
    uint16_t e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx;
};
struct Elf64_Shdr {
    uint32_t sh_name, sh_type;
    uint64_t sh_flags, sh_addr, sh_offset, sh_size;
    uint32_t sh_link, sh_info;
    uint64_t sh_addralign, sh_entsize;
};
struct Elf64_Nhdr {
    uint32_t n_namesz, n_descsz, n_type;
};
}  // namespace tmelf
// Each structure must match its on-disk size so that ReadExact can read straight into it; kIs64
// also relies on the two header sizes differing.
static_assert(sizeof(tmelf::Elf32_Ehdr) == 52 && sizeof(tmelf::Elf32_Shdr) == 40 && sizeof(tmelf::Elf32_Nhdr) == 12);
static_assert(sizeof(tmelf::Elf64_Ehdr) == 64 && sizeof(tmelf::Elf64_Shdr) == 64 && sizeof(tmelf::Elf64_Nhdr) == 12);

template <class Ehdr, class Shdr, class Nhdr>
class IdentifyOSforX86ELF {
public:
    // Chosen by header size: 64 bytes for the 64-bit form, 52 for the 32-bit one.
    static constexpr bool kIs64 = sizeof(Ehdr) == sizeof(tmelf::Elf64_Ehdr);
    // Limits against corrupt headers: entry size, section count (also the largest accepted
    // name-table index), name and string table bytes, and any section's size.
    static constexpr uint32_t kMaxEntrySize = 128;
    static constexpr uint32_t kMaxSections = 16384;
    static constexpr uint64_t kMaxTableBytes = 1048576;
    static constexpr uint64_t kMaxSectionBytes = 16777216;

    // position: where the file stands now; put back when done.
    IdentifyOSforX86ELF(CQSEDirSearchBasic& file, uint64_t position) : m_File(file), m_Start(position) {}

    // code is the x86 or x86-64 ELF code; returns it refined or unchanged.
    uint32_t IdentifyLnxELF(uint32_t code, bool& prelinked) {
        // Cleared so that every early return leaves it false unless the name table shows the
        // prelink section.
        prelinked = false;
        m_Name = m_File.GetFullName();
        // Examine moves the file position; the position is restored below whether or not Examine
        // succeeded.
        uint32_t result = Examine(code, prelinked);
        if (m_File.SeekFile(m_Start) != 0) {
            LogDebug("%s: %s", Method(), "Failed to restore original file offset!");
            m_IoFailed = true;
        }
        // m_IoFailed is set by any read that failed outright, or by the failed restore above.
        if (m_IoFailed)
            LogDebug("%s: File operation failure detected, scanner may suffer file IO problems while scanning ELF files!",
                     Method());
        // Examine returns the x86 codes. For the 64-bit form they are moved to the x86-64 ones,
        // while an unrefined code passes through.
        if (kIs64) {
            if (result == kExeLinuxX86ELF) result = kExeLinuxX64ELF;
            if (result == kExeSolarisX86ELF) result = kExeSolarisX64ELF;
        }
        return result;
    }

private:
    static const char* Method() {
        return kIs64 ? "IdentifyOSforX86ELF<struct Elf64_Ehdr,struct Elf64_Shdr,struct Elf64_Nhdr>::IdentifyLnxELF"
                     : "IdentifyOSforX86ELF<struct Elf32_Ehdr,struct Elf32_Shdr,struct Elf32_Nhdr>::IdentifyLnxELF";
    }

    // Reverses byte order when the file is big-endian. For example, uint16 0x1234 becomes 0x3412,
    // because bytes are taken lowest first and shifted up.
    template <class T>
    T Fix(T v) const {
        if (!m_BigEndian) return v;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
        return r;
    }

    // Exactly count bytes at offset, or false.
    bool ReadExact(uint64_t offset, void* out, uint64_t count) {
        // ReadAt takes a 32-bit count, so larger requests fail without a read.
        if (count > UINT32_MAX) return false;
        uint64_t p = offset;
        uint32_t got = 0;
        int32_t rc = m_File.ReadAt(p, out, static_cast<uint32_t>(count), &got);
        // Only an error code marks an I/O failure; a short read just returns false.
        if (rc != 0) m_IoFailed = true;
        return rc == 0 && got == count;
    }

    bool ReadBytes(uint64_t offset, uint64_t count, std::vector<uint8_t>& out) {
        // Sized and zeroed first; a zero count succeeds without reading.
        out.assign(static_cast<size_t>(count), 0);
        return count == 0 || ReadExact(offset, out.data(), count);
    }

    // The NUL-terminated name at offset within the section-name table.
    std::string SectionName(uint32_t offset) const {
        // The caller guarantees offset < m_Names.size(); strnlen stops at the table's end if the
        // last name has no terminator.
        const char* s = reinterpret_cast<const char*>(m_Names.data()) + offset;
        return std::string(s, strnlen(s, m_Names.size() - offset));
    }

    // Walks the zero-separated strings of a table and tests each one for the prefix. For example,
    // in "\0SUNWprivate_1.1\0" the empty string at 0 fails and the one at 1 matches.
    static bool HasStringStarting(const std::vector<uint8_t>& table, const char* prefix) {
        size_t plen = strlen(prefix);
        for (size_t i = 0; i < table.size();) {
            const uint8_t* s = table.data() + i;
            size_t len = strnlen(reinterpret_cast<const char*>(s), table.size() - i);
            if (len >= plen && memcmp(s, prefix, plen) == 0) return true;
            i += len + 1;
        }
        return false;
    }

    // A plain substring search anywhere in the bytes, so the text also counts inside a longer
    // name.
    static bool Contains(const std::vector<uint8_t>& data, const char* text) {
        size_t n = strlen(text);
        for (size_t i = 0; i + n <= data.size(); ++i)
            if (memcmp(data.data() + i, text, n) == 0) return true;
        return false;
    }

    bool ReadSection(uint32_t index, Shdr& sh) {
        // count may have been cut to 16384, so an index past it is refused even if the file has
        // more sections.
        if (index >= m_SectionCount) {
            LogDebug("%s: Trying to load section %d which is outside of section header table (count=%d)", Method(),
                     static_cast<int>(index), static_cast<int>(m_SectionCount));
            return false;
        }
        // Only the leading sizeof(Shdr) bytes of a possibly larger entry are copied; Examine has
        // ensured each entry is at least that long.
        memcpy(&sh, m_Table.data() + static_cast<size_t>(index) * m_EntrySize, sizeof(Shdr));
        return true;
    }

    uint32_t Examine(uint32_t code, bool& prelinked) {
        Ehdr eh;
        // The ELF header is read from file offset 0, not from the caller's position.
        if (!ReadExact(0, &eh, sizeof eh)) return code;
        // Byte 5 is the data encoding; 2 means big-endian, and every later field then goes through
        // Fix.
        m_BigEndian = eh.e_ident[5] == 2;
        m_EntrySize = Fix(eh.e_shentsize);
        uint32_t count = Fix(eh.e_shnum);
        uint32_t nameIndex = Fix(eh.e_shstrndx);
        const char* name = m_Name.c_str();
        if (m_EntrySize > kMaxEntrySize) {
            LogDebug("%s --- %s -- the size of section header is larger than 128 bytes, file corrupted? skip!", Method(),
                     name);
            return code;
        }
        // Entries shorter than the structure would make us read past the table.
        if (m_EntrySize < sizeof(Shdr)) return code;
        // Checked before count is capped; ReadSection still refuses an index at or past the capped
        // count.
        if (nameIndex > kMaxSections) {
            LogDebug("%s --- %s -- the section header table index of the entry with section name string table is "
                     "larger than 16K, skip!",
                     Method(), name);
            return code;
        }
        if (count > kMaxSections) {
            LogDebug("%s --- %s -- the number of sections is bigger than 16K, only first 16K will be examined!",
                     Method(), name);
            count = kMaxSections;
        }
        m_SectionCount = count;
        // At most 16384 × 128 bytes, 2 MiB, of section headers are read in one go and cached in
        // m_Table.
        if (!ReadBytes(Fix(eh.e_shoff), static_cast<uint64_t>(count) * m_EntrySize, m_Table)) return code;

        Shdr names;
        if (!ReadSection(nameIndex, names)) return code;
        uint64_t namesSize = Fix(names.sh_size);
        // An empty name table, or one over 1 MiB, abandons refinement and returns the code
        // unchanged.
        if (namesSize < 1 || namesSize > kMaxTableBytes) {
            LogDebug("%s --- %s -- the string table section size does not appear to be valid (size=%lld), skip the file!",
                     Method(), name, static_cast<long long>(namesSize));
            return code;
        }
        if (!ReadBytes(Fix(names.sh_offset), namesSize, m_Names)) return code;
        // Prelinking is judged from the name table alone, before the sections are walked, so it is
        // reported even if a later check returns early.
        prelinked = Contains(m_Names, ".gnu.prelink_undo");

        // The first section that decides wins; if none does, the code passes back unchanged.
        for (uint32_t i = 0; i < count; ++i) {
            Shdr sh;
            // This cannot fail here, since i < count and count equals m_SectionCount.
            ReadSection(i, sh);
            uint64_t size = Fix(sh.sh_size);
            // One oversized section abandons the whole file, not just that section.
            if (size > kMaxSectionBytes) {
                LogDebug("%s --- %s -- the section header reports a section larger than 16M, skip the file!", Method(),
                         name);
                return code;
            }
            uint32_t nameOffset = Fix(sh.sh_name);
            if (nameOffset >= m_Names.size()) {
                LogDebug("%s: Section name offset %x outside of string table (size=%x)", Method(), nameOffset,
                         static_cast<unsigned>(m_Names.size()));
                return code;
            }
            std::string section = SectionName(nameOffset);
            uint64_t offset = Fix(sh.sh_offset);
            if (section == ".note.ABI-tag") {
                // A Linux ABI note decides at once; any other note lets the walk continue.
                if (IsLinuxNote(offset)) {
                    LogTrace("%s: linux elf file.", Method());
                    return kExeLinuxX86ELF;
                }
            } else if (section == ".SUNW_version") {
                LogTrace("%s: Solaris x86 elf --- found section .SUNW_version", Method());
                return kExeSolarisX86ELF;
            } else if (section == ".dynstr" || section == ".comment") {
                bool dynstr = section == ".dynstr";
                // Unlike the size check above, a table over 1 MiB only skips this section.
                if (size > kMaxTableBytes) {
                    LogDebug("%s --- %s -- the section header which holds name string table reports the size of the "
                             "section is larger than 1M, skipped.",
                             Method(), name);
                    continue;
                }
                std::vector<uint8_t> strings;
                if (!ReadBytes(offset, size, strings)) return code;
                // .dynstr is searched for a string starting "SUNWprivate_", and .comment for one
                // starting "@(#)SunOS".
                if (HasStringStarting(strings, dynstr ? "SUNWprivate_" : "@(#)SunOS")) {
                    if (dynstr)
                        LogTrace("%s: Solaris x86 elf --- found string SUNWprivate_ in section .dynstr.", Method());
                    else
                        LogTrace("%s: Solaris x86 elf --- found string @(#)SunOS in section .comment.", Method());
                    return kExeSolarisX86ELF;
                }
            }
        }
        return code;
    }

    bool IsLinuxNote(uint64_t offset) {
        const char* name = m_Name.c_str();
        Nhdr nh;
        if (!ReadExact(offset, &nh, sizeof nh)) {
            LogDebug("%s --- %s -- Failed to read note header inside note section .note.ABI-tag!", Method(), name);
            return false;
        }
        uint32_t nameSize = Fix(nh.n_namesz);
        if (nameSize > 1024) {
            LogDebug("%s --- %s -- Note header reports the size of the note name string is longer than 1K, skipped!",
                     Method(), name);
            return false;
        }
        // At least 4 name bytes are needed for the comparison with "GNU" and its terminator below.
        if (nameSize < 4) {
            LogDebug("%s --- %s -- Note header reports the size of the note name string is shorter than 4 bytes, "
                     "skipped!",
                     Method(), name);
            return false;
        }
        char noteName[4];
        if (!ReadExact(offset + sizeof nh, noteName, sizeof noteName) || memcmp(noteName, "GNU", 4) != 0)
            return false;
        uint32_t desc = 0;
        // The descriptor starts after the name, padded to a multiple of 4: a name size of 4 puts
        // it at offset + 16, and a size of 5 at offset + 20.
        if (!ReadExact(offset + sizeof nh + ((nameSize + 3u) & ~3u), &desc, sizeof desc)) {
            LogDebug("%s --- %s --  can not read the first 32bits of desc field.", Method(), name);
            return false;
        }
        // The first descriptor word is compared with 0 without Fix, since 0 is the same in either
        // byte order; 0 is the Linux OS value of the GNU ABI tag.
        return desc == 0;
    }

    CQSEDirSearchBasic& m_File;
    // The file position at construction, restored by IdentifyLnxELF.
    uint64_t m_Start;
    // The file's full name, used only in log messages.
    std::string m_Name;
    bool m_BigEndian = false;
    bool m_IoFailed = false;
    uint32_t m_EntrySize = 0;
    uint32_t m_SectionCount = 0;
    // The raw section-header table: m_SectionCount entries of m_EntrySize bytes each.
    std::vector<uint8_t> m_Table;
    // The section-name string table, read from the section at e_shstrndx.
    std::vector<uint8_t> m_Names;
};
