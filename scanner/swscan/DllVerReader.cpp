/*
 * Reads an executable's version strings and module names. LocateHeader finds the new-style header
 * through the offset at byte 60 of the first block, either inside that block or in a copy read
 * from the file. Then the name-table strings are read for NE and LE/LX types, and the PE resource
 * tree or the NE resource table leads to one version block, which WalkVersionData walks as nested
 * length-prefixed records. The header pointer, walked data and section bounds are members shared
 * by these steps.
 */
#include "swscan/DllVerReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/CodePage.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEDirSearchBasic.h"

namespace {

// The position of a key here is the map index that ReadVersionInfo fills and GetVersionStringKey
// returns.
const char* const kVersionKeys[CDllVerReader::kVersionStringCount] = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName",
    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
};

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Windows-1252 bytes to the active code page: control bytes become "?", the
// five unassigned 1252 positions "_".
std::string VersionTextToAnsi(const std::string& bytes) { return Cp1252ToAnsi(bytes); }

std::string StripBlanks(const std::string& s) {
    const char* blanks = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Align4(uint32_t v) { return (v + 3u) & ~3u; }

}  // namespace

bool CDllVerReader::GetVersionStringIndex(const std::string& key, uint32_t& index) {
    for (uint32_t i = 0; i < kVersionStringCount; ++i) {
        if (EqualsNoCase(key, kVersionKeys[i])) {
            index = i;
            return true;
        }
    }
    return false;
}

const char* CDllVerReader::GetVersionStringKey(uint32_t index) {
    return index < kVersionStringCount ? kVersionKeys[index] : "";
}

uint64_t CDllVerReader::FileSize() const {
    uint64_t size = 0;
    m_pSearch->GetOpenFileSize(size);
    return size;
}

bool CDllVerReader::HeaderU16(uint32_t offset, uint16_t& value) const {
    value = 0;
    // Widened to 64 bits so an offset near the top of 32 bits cannot wrap past the bound.
    if (static_cast<uint64_t>(offset) + 2 > m_HeaderBytes) return false;
    value = Le16(m_pHeader + offset);
    return true;
}

bool CDllVerReader::HeaderU32(uint32_t offset, uint32_t& value) const {
    value = 0;
    uint16_t lo, hi;
    if (!HeaderU16(offset, lo) || !HeaderU16(offset + 2, hi)) return false;
    value = lo | (static_cast<uint32_t>(hi) << 16);
    return true;
}

void CDllVerReader::ReadVersionInfo(uint32_t exeType, std::map<uint32_t, std::string>& strings, const uint8_t* head,
                                    uint32_t headCount) {
    if (!m_pSearch || !m_pSearch->HasOpenFile()) return;
    // A caller's head is clamped to kHeadBytes; without one, the first kHeadBytes are read here
    // into m_Head.
    if (head) {
        LocateHeader(head, std::min(headCount, kHeadBytes));
    } else {
        m_pSearch->SeekFile(0);
        uint64_t position = 0;
        uint32_t count = 0;
        m_pSearch->ReadAt(position, m_Head, kHeadBytes, &count);
        LocateHeader(m_Head, count);
    }
    ReadModuleNames(exeType);
    if (exeType == kExeWin16Exe || exeType == kExeWin16Dll)
        ReadNEVersion(strings);
    else if (exeType == kExeWin32 || (exeType >= kExePEIA64 && exeType <= kExePEOther))
        ReadPEVersion(strings);
}

void CDllVerReader::LocateHeader(const uint8_t* head, uint32_t count) {
    m_pHeader = head;
    m_HeaderBytes = 0;
    m_HeaderOffset = 0;
    if (count < 64) return;  // no MZ header to point anywhere
    m_HeaderOffset = head[60] | (head[61] << 8) | (head[62] << 16) | (static_cast<uint32_t>(head[63]) << 24);
    // A header beyond kHeaderInHeadLimit is read from the file into m_HeaderCopy, at most
    // kHeaderCopyBytes. Otherwise it is addressed inside head, and an offset at or past count
    // leaves no header bytes.
    if (m_HeaderOffset > kHeaderInHeadLimit) {
        uint64_t position = m_HeaderOffset;
        uint32_t got = 0;
        m_pSearch->ReadAt(position, m_HeaderCopy, kHeaderCopyBytes, &got);
        m_pHeader = m_HeaderCopy;
        m_HeaderBytes = got;
    } else {
        m_pHeader = head + m_HeaderOffset;
        m_HeaderBytes = count > m_HeaderOffset ? count - m_HeaderOffset : 0;
    }
}

void CDllVerReader::ReadModuleNames(uint32_t exeType) {
    m_ModuleName.clear();
    m_Description.clear();
    uint16_t resident = 0;
    uint32_t nonResident = 0;
    switch (exeType) {
    case kExeWin16Exe: case kExeWin16Dll: case kExeOS2_16: case kExeOS2_16Dll: case kExeOS2DosExe:
        // For these headers the resident-table offset counts from the header, while the
        // non-resident offset counts from the file start.
        HeaderU16(0x26, resident);
        HeaderU32(0x2C, nonResident);
        break;
    case kExeWinLEExe: case kExeWinLEDll: case kExeOS2_32Exe: case kExeOS2_32Dll:
        HeaderU16(0x58, resident);
        HeaderU32(0x88, nonResident);
        break;
    default:
        return;
    }
    m_ModuleName = ReadNameTableString(resident);
    // Subtracting the header offset makes the non-resident offset header-relative for
    // ReadNameTableString, which adds it back when it reads from the file.
    if (nonResident != 0) m_Description = ReadNameTableString(nonResident - m_HeaderOffset);
}

std::string CDllVerReader::ReadNameTableString(uint32_t offset) {
    if (offset == 0) return {};
    if (offset < m_HeaderBytes) {
        uint32_t length = m_pHeader[offset];
        if (static_cast<uint64_t>(offset) + 1 + length < m_HeaderBytes)
            return std::string(reinterpret_cast<const char*>(m_pHeader + offset + 1), length);
    }
    // Relative offsets wrap like the header offset they were taken from.
    uint64_t position = static_cast<uint32_t>(m_HeaderOffset + offset);
    uint8_t buffer[256];
    uint32_t got = 0;
    m_pSearch->ReadAt(position, buffer, sizeof buffer, &got);
    if (got == 0) return {};
    uint32_t length = buffer[0] < got - 1 ? buffer[0] : got - 1;
    return std::string(reinterpret_cast<const char*>(buffer + 1), length);
}

void CDllVerReader::ReadPEVersion(std::map<uint32_t, std::string>& strings) {
    // The section table is found by scanning the header bytes in steps of 4 for the eight-byte
    // .rsrc name; the loop bound keeps the 24 bytes read from the section header inside the header
    // bytes.
    if (m_HeaderBytes < 30) return;
    static const uint8_t kRsrc[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    std::optional<uint32_t> at;
    for (uint32_t i = 0; i < m_HeaderBytes - 24; i += 4) {
        if (memcmp(m_pHeader + i, kRsrc, sizeof kRsrc) == 0) {
            at = i;
            break;
        }
    }
    if (!at) return;
    const uint8_t* sh = m_pHeader + *at;
    auto u32 = [](const uint8_t* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    };
    // From the section header: the virtual address at 12, the raw size at 16 and the file offset
    // at 20.
    uint32_t virtualAddress = u32(sh + 12);
    m_SectionSize = u32(sh + 16);
    m_SectionOffset = u32(sh + 20);
    m_SectionEnd = m_SectionOffset + m_SectionSize;
    if (m_SectionEnd > FileSize()) return;

    m_pSearch->SetReadAhead(kReadAheadBytes);
    // Three levels of the resource tree: type id 16, then id 1, then a language entry; each step
    // yields a file offset, or 0 to stop.
    uint64_t entry = FindResourceEntry(m_SectionOffset, 16, EMatch::kById);
    if (entry) entry = FindResourceEntry(entry, 1, EMatch::kById);
    if (entry) entry = FindResourceEntry(entry, 0, EMatch::kByLanguage);
    uint32_t dataAddress = 0, dataSize = 0;
    if (!entry || m_pSearch->ReadUInt32(entry, dataAddress) != 0 ||
        m_pSearch->ReadUInt32(entry + 4, dataSize) != 0) {
        m_pSearch->FreeReadAhead();
        return;
    }
    // The data entry holds a virtual address. Subtracting the section's address gives its place in
    // the section, and an address below the section wraps and fails the size check.
    uint32_t inSection = dataAddress - virtualAddress;
    m_pSearch->FreeReadAhead();
    if (inSection >= m_SectionSize || dataSize >= kMaxPEVersionBytes) return;

    std::unique_ptr<uint8_t[]> data(new uint8_t[dataSize ? dataSize : 1]);
    uint64_t position = m_SectionOffset + inSection;
    uint32_t got = 0;
    // A failed read that still got some bytes walks those bytes; only a read that fails with none
    // stops here.
    if (m_pSearch->ReadAt(position, data.get(), dataSize, &got) != 0 && got == 0) return;
    WalkVersionData(data.get(), got, EForm::kWide, strings);
}

uint64_t CDllVerReader::FindResourceEntry(uint64_t directory, uint32_t id, EMatch mode) {
    uint16_t named = 0, ids = 0;
    if (m_pSearch->ReadUInt16(directory + 12, named) != 0 || m_pSearch->ReadUInt16(directory + 14, ids) != 0)
        return 0;
    uint16_t count = static_cast<uint16_t>(named + ids);
    if (directory + 16 + 8ull * count > m_SectionEnd) return 0;
    auto target = [&](uint64_t e) -> uint64_t {
        uint32_t t = 0;
        if (m_pSearch->ReadUInt32(e + 4, t) != 0) return 0;
        // The top bit marks a subdirectory. Without it, the offset counts from the section start
        // and must fall inside the section.
        t &= 0x7FFFFFFFu;
        return t < m_SectionSize ? m_SectionOffset + t : 0;
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t e = directory + 16 + 8ull * i;
        uint32_t name = 0;
        if (m_pSearch->ReadUInt32(e, name) != 0) return 0;
        // Language mode takes the first entry whose low ten bits are 9, otherwise the directory's
        // first entry.
        bool match = mode == EMatch::kById ? name == id : (name & 0x3FF) == 9;
        if (match) return target(e);
    }
    if (mode == EMatch::kByLanguage && count > 0) return target(directory + 16);
    return 0;
}

void CDllVerReader::ReadNEVersion(std::map<uint32_t, std::string>& strings) {
    uint16_t table = 0, resident = 0;
    if (!HeaderU16(0x24, table) || !HeaderU16(0x26, resident)) return;
    // The resource table must start more than 20 bytes before the resident-name table.
    if (static_cast<uint32_t>(table) + 20 >= resident) return;

    const uint64_t fileSize = FileSize();
    m_pSearch->SetReadAhead(kReadAheadBytes);
    uint64_t p = static_cast<uint64_t>(m_HeaderOffset) + table;
    uint16_t shift = 0;
    // Shifts of 16 and more leave no 16-bit length and only invalid offsets.
    if (m_pSearch->ReadUInt16(p, shift) != 0 || shift >= 16) {
        m_pSearch->FreeReadAhead();
        return;
    }
    p += 2;
    for (;;) {
        // Each type block is 8 bytes (type, count, four more) followed by count resource entries
        // of 12 bytes. p passes the block before the type test, so at type 0x8010 it points at the
        // first resource entry.
        uint16_t type = 0, count = 0;
        if (p >= fileSize || m_pSearch->ReadUInt16(p, type) != 0 || m_pSearch->ReadUInt16(p + 2, count) != 0) {
            m_pSearch->FreeReadAhead();
            return;
        }
        p += 8;
        if (type == 0x8010) break;
        p += 12ull * count;
    }
    uint16_t rawOffset = 0, rawLength = 0;
    if (m_pSearch->ReadUInt16(p, rawOffset) != 0 || m_pSearch->ReadUInt16(p + 2, rawLength) != 0) {
        m_pSearch->FreeReadAhead();
        return;
    }
    // Offset and length are in units of 1 << shift: shift 4 turns 0x20 into offset 0x200. The
    // length keeps only its low 16 bits.
    uint64_t offset = static_cast<uint64_t>(rawOffset) << shift;
    uint32_t length = (static_cast<uint32_t>(rawLength) << shift) & 0xFFFFu;
    m_pSearch->FreeReadAhead();
    if (offset >= fileSize) return;

    std::unique_ptr<uint8_t[]> data(new uint8_t[length ? length : 1]);
    uint32_t got = 0;
    m_pSearch->ReadAt(offset, data.get(), length, &got);
    if (got != length) return;
    WalkVersionData(data.get(), length, EForm::kNarrow, strings);
}

uint32_t CDllVerReader::ReadWideString(size_t start, uint32_t maxChars, std::string& out) {
    out.clear();
    // The bound keeps each two-byte unit inside the data; only the low byte of each unit is kept,
    // and a zero low byte ends the text.
    if (m_DataEnd < 1 || start >= m_DataEnd - 1) return 0;
    for (size_t p = start; out.size() < maxChars && p < m_DataEnd - 1; p += 2) {
        uint8_t low = m_pData[p];
        if (low == 0) break;
        out += static_cast<char>(low);
    }
    return static_cast<uint32_t>(out.size());
}

uint32_t CDllVerReader::ReadNarrowString(size_t start, uint32_t maxChars, std::string& out) {
    out.clear();
    if (m_DataEnd < 1 || start >= m_DataEnd - 1) return 0;
    for (size_t p = start; out.size() < maxChars && p < m_DataEnd - 1; ++p) {
        uint8_t c = m_pData[p];
        if (c == 0) break;
        out += static_cast<char>(c);
    }
    return static_cast<uint32_t>(out.size());
}

void CDllVerReader::WalkVersionData(const uint8_t* data, size_t size, EForm form,
                                    std::map<uint32_t, std::string>& strings) {
    m_pData = data;
    m_DataEnd = size;
    const bool wide = form == EForm::kWide;
    // Wide blocks carry a length, a value length and a type before a UTF-16 key; narrow blocks
    // carry only the two lengths before a byte key. margin keeps a value start at least one unit
    // from the end.
    const size_t minimum = wide ? 8 : 5;
    const size_t header = wide ? 6 : 4;
    const size_t margin = wide ? 2 : 1;

    size_t cur = 0;
    std::optional<size_t> parent;
    uint32_t level = 0;
    for (;;) {
        // At the top level the whole block must fit. Below it, cur must stay inside the current
        // parent, and the walk ends when it reaches the parent's end.
        if (!parent) {
            if (cur + minimum >= size || cur + Le16(data + cur) > size) break;
        } else {
            if (*parent + minimum >= size) break;
            size_t parentEnd = *parent + Le16(data + *parent);
            if (parentEnd > size || cur >= parentEnd) break;
            // The block's own header must be there before it is read.
            if (cur + header > size) break;
        }
        const uint16_t length = Le16(data + cur);
        const uint16_t valueLength = Le16(data + cur + 2);
        std::string key;
        uint32_t k = wide ? ReadWideString(cur + 6, length, key) : ReadNarrowString(cur + 4, 256, key);
        // The key area is the header, key and terminator, padded to 4: the wide key
        // StringFileInfo, 14 characters, gives 6 + 28 + 2 = 36, and the narrow one Align4(19) =
        // 20.
        const uint32_t keyArea = wide ? Align4(2 * k + 8) : Align4(k + 5);

        bool descend = false;
        // Level 0 is the root, level 1 its children (only StringFileInfo is entered), level 2 a
        // string table, and level 3 the strings whose known keys are kept.
        if (level == 0 || level == 2) {
            descend = true;
        } else if (level == 1) {
            descend = EqualsNoCase(key, "StringFileInfo");
        } else {
            uint32_t index = 0;
            size_t valueStart = cur + keyArea;
            // The value must start inside this block and leave a unit before the data end; an
            // empty value keeps any earlier string for that index.
            if (GetVersionStringIndex(key, index) && valueStart <= cur + length && valueStart + margin < size) {
                std::string value;
                if (wide) ReadWideString(valueStart, valueLength, value);
                else ReadNarrowString(valueStart, valueLength, value);
                if (!value.empty()) strings[index] = StripBlanks(VersionTextToAnsi(value));
            }
        }
        if (descend) {
            // Descending moves to the first child, past the key and the padded value, such as the
            // root's fixed-info value. parent is never restored, so the walk ends at the end of
            // the first string table entered.
            parent = cur;
            cur = cur + keyArea + Align4(valueLength);
            ++level;
        } else {
            // A zero length would not advance, so it ends the walk.
            if (length == 0) break;
            cur += Align4(length);
        }
    }
    m_pData = nullptr;
    m_DataEnd = 0;
}
