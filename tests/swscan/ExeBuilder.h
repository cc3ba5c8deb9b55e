// Builds small PE and NE files with version resources, for the reader's tests.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ElfBuilder.h"  // PutLe

namespace exebuild {

using Bytes = std::vector<uint8_t>;

// Pads with zeros to the next multiple of 4, so a size of 6 becomes 8; a size of 8 stays as it is.
inline void Align4(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

// One version block: header, key, value, children; wide (PE) or narrow (NE).
struct SBlock {
    std::u16string key;
    Bytes value;
    // It is written as given and never computed from value, so a test can state lengths that do
    // not match the bytes.
    uint16_t valueLength = 0;  // as the header states it
    std::vector<SBlock> children;
    // Sets the type word of the wide header: 1 for text, 0 otherwise.
    bool text = false;
};

// The header is 6 bytes in wide form (length, value length and type) and 4 bytes in narrow form,
// with no type word. The key follows as UTF-16LE or as low bytes only, ending in a NUL, and is
// padded to 4. Then come the value, then each child, padded to 4 and rendered the same way.
inline Bytes Render(const SBlock& b, bool wide) {
    Bytes out(wide ? 6 : 4, 0);
    for (char16_t c : b.key) {
        if (wide) { out.push_back(static_cast<uint8_t>(c)); out.push_back(static_cast<uint8_t>(c >> 8)); }
        else out.push_back(static_cast<uint8_t>(c));
    }
    out.push_back(0);
    if (wide) out.push_back(0);
    Align4(out);
    out.insert(out.end(), b.value.begin(), b.value.end());
    for (const auto& child : b.children) {
        Align4(out);
        Bytes c = Render(child, wide);
        out.insert(out.end(), c.begin(), c.end());
    }
    // The length is written last, so it covers the key, the value and all children. Only its low
    // 16 bits are kept.
    PutLe(out, 0, out.size(), 2);
    PutLe(out, 2, b.valueLength, 2);
    if (wide) PutLe(out, 4, b.text ? 1 : 0, 2);
    return out;
}

// valueLength counts characters including the terminator, not bytes, so "3.10" gives 5 in either
// form.
inline SBlock String(const std::u16string& key, const std::u16string& value, bool wide = true) {
    SBlock s;
    s.key = key;
    s.text = true;
    for (char16_t c : value) {
        s.value.push_back(static_cast<uint8_t>(c));
        if (wide) s.value.push_back(static_cast<uint8_t>(c >> 8));
    }
    s.value.push_back(0);
    if (wide) s.value.push_back(0);
    s.valueLength = static_cast<uint16_t>(value.size() + 1);
    return s;
}

using StringList = std::vector<std::pair<std::u16string, std::u16string>>;

// VS_VERSION_INFO with one StringFileInfo holding the given tables.
inline Bytes VersionData(const std::vector<std::pair<std::u16string, StringList>>& tables, bool wide = true,
                         bool varFileInfoFirst = false) {
    SBlock root;
    root.key = u"VS_VERSION_INFO";
    // The root value is 52 bytes: the word 0xFEEF04BD followed by zeros.
    root.value.assign(52, 0);
    PutLe(root.value, 0, 0xFEEF04BD, 4);
    root.valueLength = 52;
    SBlock sfi;
    sfi.key = u"StringFileInfo";
    // Each table key, such as "040904b0", becomes one child of StringFileInfo, holding one String
    // block per pair.
    for (const auto& [lang, strings] : tables) {
        SBlock table;
        table.key = lang;
        for (const auto& [k, v] : strings) table.children.push_back(String(k, v, wide));
        sfi.children.push_back(table);
    }
    SBlock vfi;
    vfi.key = u"VarFileInfo";
    SBlock var;
    var.key = u"Translation";
    var.value = {0x09, 0x04, 0xB0, 0x04};
    var.valueLength = 4;
    vfi.children.push_back(var);
    // varFileInfoFirst only swaps the order of the two children.
    if (varFileInfoFirst) root.children = {vfi, sfi};
    else root.children = {sfi, vfi};
    return Render(root, wide);
}

// Default ids are type 16 and name 1; peOffset is where the "PE" signature goes.
struct SPeOptions {
    std::string sectionName = ".rsrc";
    uint32_t peOffset = 0x80;
    uint32_t typeId = 16;
    uint32_t nameId = 1;
    std::vector<std::pair<uint32_t, Bytes>> languages;  // language id, version data
};

// A PE32+ file with one section holding the resource tree.
inline Bytes BuildPe(const SPeOptions& o) {
    // raw is the section's file offset: the headers end at peOffset + 24 + 240 + 40 and are
    // rounded up to 0x200. The default 0x80 gives 432, which becomes 512; 8101 gives 8405, which
    // becomes 8704.
    const uint32_t va = 0x1000, raw = ((o.peOffset + 24 + 240 + 40 + 0x1FF) / 0x200) * 0x200;
    Bytes sec;
    // Grows sec to hold a 16-byte directory at the given offset and writes its id-entry count at
    // offset 14.
    auto dir = [&](uint32_t at, uint16_t ids) {
        if (sec.size() < at + 16) sec.resize(at + 16, 0);
        PutLe(sec, at + 14, ids, 2);
    };
    // The type directory sits at 0 with one entry; the high bit in its offset word marks a
    // subdirectory at 24. The name directory at 24 points on to the language directory at 48.
    dir(0, 1);
    PutLe(sec, 16, o.typeId, 4);
    PutLe(sec, 20, 0x80000000u | 24, 4);
    dir(24, 1);
    PutLe(sec, 24 + 16, o.nameId, 4);
    PutLe(sec, 24 + 20, 0x80000000u | 48, 4);
    const uint32_t langDir = 48, n = static_cast<uint32_t>(o.languages.size());
    dir(langDir, static_cast<uint16_t>(n));
    // The n 8-byte language entries come after the language directory, then n 16-byte data
    // entries, then the version data.
    uint32_t entries = langDir + 16 + 8 * n;
    uint32_t data = entries + 16 * n;
    sec.resize(data, 0);
    for (uint32_t i = 0; i < n; ++i) {
        PutLe(sec, langDir + 16 + 8 * i, o.languages[i].first, 4);
        PutLe(sec, langDir + 20 + 8 * i, entries + 16 * i, 4);
        Align4(sec);
        uint32_t at = static_cast<uint32_t>(sec.size());
        sec.insert(sec.end(), o.languages[i].second.begin(), o.languages[i].second.end());
        // Data entries hold the address as va plus the offset in the section, then the size.
        PutLe(sec, entries + 16 * i, va + at, 4);
        PutLe(sec, entries + 16 * i + 4, o.languages[i].second.size(), 4);
    }
    // The headers fill raw bytes, and the section is appended right after them at offset raw.
    Bytes f(raw, 0);
    f[0] = 'M'; f[1] = 'Z';
    // The word at 0x18 is 0x40, and 0x3C holds the offset of the new header.
    PutLe(f, 0x18, 0x40, 2);
    PutLe(f, 0x3C, o.peOffset, 4);
    size_t pe = o.peOffset;
    f[pe] = 'P'; f[pe + 1] = 'E';
    // Machine 0x8664, one section, a 240-byte optional header and magic 0x20B.
    PutLe(f, pe + 4, 0x8664, 2);
    PutLe(f, pe + 6, 1, 2);
    PutLe(f, pe + 20, 240, 2);
    PutLe(f, pe + 24, 0x20B, 2);
    size_t sh = pe + 24 + 240;
    // At most 8 characters of the name are copied; shorter names stay padded with zeros.
    for (size_t i = 0; i < 8 && i < o.sectionName.size(); ++i) f[sh + i] = static_cast<uint8_t>(o.sectionName[i]);
    // The virtual size and raw size are both the section's length, and the virtual address is va.
    PutLe(f, sh + 8, sec.size(), 4);
    PutLe(f, sh + 12, va, 4);
    PutLe(f, sh + 16, sec.size(), 4);
    PutLe(f, sh + 20, raw, 4);
    f.insert(f.end(), sec.begin(), sec.end());
    return f;
}

struct SNeOptions {
    std::string moduleName = "NEAPP";
    std::string description = "Sixteen-bit test application";
    bool withNonResident = true;
    uint16_t shift = 4;
    Bytes version;  // narrow version data; empty: no version resource
};

// A Windows NE executable: header at 0x80, resource table, name tables and
// the version resource.
inline Bytes BuildNe(const SNeOptions& o) {
    const uint32_t ne = 0x80;
    Bytes f(0x400, 0);
    f[0] = 'M'; f[1] = 'Z';
    PutLe(f, 0x18, 0x40, 2);
    PutLe(f, 0x3C, ne, 4);
    f[ne] = 'N'; f[ne + 1] = 'E';
    f[ne + 0x36] = 2;  // Windows
    // The resource table sits at NE + 0x40. Its first word is the shift; offsets and lengths in
    // resource entries are in units of 1 << shift.
    const uint32_t resTable = 0x40;
    size_t p = ne + resTable;
    PutLe(f, p, o.shift, 2);
    p += 2;
    // An icon type first, so the walk has to step over it.
    PutLe(f, p, 0x8003, 2); PutLe(f, p + 2, 1, 2); p += 8 + 12;
    // Each type entry is 8 bytes (id with high bit, count, reserved), followed by one 12-byte
    // entry per resource.
    PutLe(f, p, 0x8010, 2); PutLe(f, p + 2, 1, 2); p += 8;
    size_t versionEntry = p;
    p += 12;
    PutLe(f, p, 0, 2);  // end of types
    p += 2;
    // The resident name table follows directly: the module name with a length byte in front, a
    // 2-byte ordinal, then a zero length byte to end the table.
    const uint32_t resident = static_cast<uint32_t>(p - ne);
    f[p++] = static_cast<uint8_t>(o.moduleName.size());
    for (char c : o.moduleName) f[p++] = static_cast<uint8_t>(c);
    p += 2 + 1;
    // These two table offsets are relative to the NE header.
    PutLe(f, ne + 0x24, resTable, 2);
    PutLe(f, ne + 0x26, resident, 2);
    // The non-resident table is at file offset 0x300, and its offset field at NE + 0x2C is only
    // set when the table is present.
    uint32_t nonResident = 0x300;
    if (o.withNonResident) {
        f[nonResident] = static_cast<uint8_t>(o.description.size());
        for (size_t i = 0; i < o.description.size(); ++i) f[nonResident + 1 + i] = static_cast<uint8_t>(o.description[i]);
        PutLe(f, ne + 0x2C, nonResident, 4);
    }
    if (!o.version.empty()) {
        // With shift 4 the unit is 16, so the data starts at 0x400 and the entry stores 0x40 and
        // the length in units, rounded up. With shift 0 the unit is 1 byte.
        const uint32_t unit = 1u << o.shift;
        uint32_t at = static_cast<uint32_t>((f.size() + unit - 1) / unit * unit);
        f.resize(at, 0);
        f.insert(f.end(), o.version.begin(), o.version.end());
        // The file is padded to a whole unit so the stated length stays inside it.
        f.resize((f.size() + unit - 1) / unit * unit, 0);
        PutLe(f, versionEntry, at >> o.shift, 2);
        PutLe(f, versionEntry + 2, (o.version.size() + unit - 1) >> o.shift, 2);
    }
    return f;
}

}  // namespace exebuild
