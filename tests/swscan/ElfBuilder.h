// Builds small x86 ELF files with chosen sections, for the identification tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// One section to place in the built file: its name, which goes into the section-name table, and
// its raw content.
struct SElfSection {
    std::string name;
    std::vector<uint8_t> content;
};

// Grows v as needed and writes the low bytes of value first. PutLe(v, 0, 0x8664, 2) stores 0x64
// then 0x86; higher bits beyond the byte count are dropped.
inline void PutLe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
    if (v.size() < at + bytes) v.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A GNU ABI note: name size 4, descriptor size 16, type 1, the name "GNU" with its NUL, then os as
// the first descriptor word and three fixed words.
inline std::vector<uint8_t> GnuAbiNote(uint32_t os) {
    std::vector<uint8_t> n;
    PutLe(n, 0, 4, 4);   // name size
    PutLe(n, 4, 16, 4);  // descriptor size
    PutLe(n, 8, 1, 4);   // type
    n.insert(n.end(), {'G', 'N', 'U', 0});
    PutLe(n, 16, os, 4);
    PutLe(n, 20, 2, 4);
    PutLe(n, 24, 6, 4);
    PutLe(n, 28, 32, 4);
    return n;
}

// 64-bit when is64; machine 3 or 62. Section 0 is the null section; the
// section-name table is the last one.
inline std::vector<uint8_t> BuildElf(bool is64, const std::vector<SElfSection>& sections, uint16_t machine = 0) {
    // A machine of 0 means the default for the word size: 62 when is64 is set, otherwise 3.
    if (!machine) machine = is64 ? 62 : 3;
    // ELF header and section-header entry sizes are 64 and 64 for 64-bit files, 52 and 40 for
    // 32-bit ones.
    const size_t ehSize = is64 ? 64 : 52, shSize = is64 ? 64 : 40;
    std::vector<uint8_t> f(ehSize, 0);
    f[0] = 0x7F; f[1] = 'E'; f[2] = 'L'; f[3] = 'F';
    f[4] = is64 ? 2 : 1; f[5] = 1; f[6] = 1;
    PutLe(f, 16, 2, 2);
    PutLe(f, 18, machine, 2);
    PutLe(f, 20, 1, 4);
    // The name table starts with a NUL, so name offset 0 is the empty name of the null section.
    std::string names(1, '\0');
    std::vector<std::pair<uint32_t, std::pair<size_t, size_t>>> placed;  // name offset, (file offset, size)
    auto all = sections;
    all.push_back({".shstrtab", {}});
    for (auto& s : all) {
        uint32_t nameOffset = static_cast<uint32_t>(names.size());
        names += s.name;
        names += '\0';
        placed.push_back({nameOffset, {0, 0}});
    }
    all.back().content.assign(names.begin(), names.end());
    for (size_t i = 0; i < all.size(); ++i) {
        // Each section's content starts at the next offset that is a multiple of 8.
        size_t at = (f.size() + 7) & ~size_t(7);
        f.resize(at);
        f.insert(f.end(), all[i].content.begin(), all[i].content.end());
        placed[i].second = {at, all[i].content.size()};
    }
    size_t shoff = (f.size() + 7) & ~size_t(7);
    // The table gets one more slot than there are sections. Slot 0 stays zero as the null section,
    // so section i goes in slot i + 1.
    f.resize(shoff + shSize * (all.size() + 1), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        size_t e = shoff + shSize * (i + 1);
        PutLe(f, e, placed[i].first, 4);
        // ".note.ABI-tag" gets ELF type 7 (note); every other section gets type 1.
        PutLe(f, e + 4, all[i].name == ".note.ABI-tag" ? 7 : 1, 4);
        if (is64) {
            PutLe(f, e + 24, placed[i].second.first, 8);
            PutLe(f, e + 32, placed[i].second.second, 8);
        } else {
            PutLe(f, e + 16, placed[i].second.first, 4);
            PutLe(f, e + 20, placed[i].second.second, 4);
        }
    }
    if (is64) {
        PutLe(f, 40, shoff, 8);
        PutLe(f, 52, ehSize, 2);
        PutLe(f, 58, shSize, 2);
        PutLe(f, 60, all.size() + 1, 2);
        // The name-table index equals all.size(), because .shstrtab is last and the slots start at
        // 1.
        PutLe(f, 62, all.size(), 2);
    } else {
        PutLe(f, 32, shoff, 4);
        PutLe(f, 40, ehSize, 2);
        PutLe(f, 46, shSize, 2);
        PutLe(f, 48, all.size() + 1, 2);
        PutLe(f, 50, all.size(), 2);
    }
    return f;
}
