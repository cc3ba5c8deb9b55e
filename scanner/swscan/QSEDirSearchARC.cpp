/*
 * Lists the members of an ARJ, ZIP, ARC/PAK, LZH/LHA, TAR, gzip or CAB archive one at a time, as a
 * directory search over an archive input. The constructor opens the input, moves it to the first
 * member header for the archive type and reads the first member, so FindFirst only reports the
 * result. Each FindNext call dispatches to one format reader, which parses a header, fills name,
 * size, time, checksum and ratio, leaves the input at the next header and passes the member to
 * AcceptMember. Readers share the input position and some header state between calls, so they must
 * run in order.
 */
#include "swscan/QSEDirSearchARC.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "swscan/FileIdentify.h"

namespace {

// The result every reader gives when no further member can be read, including on malformed data.
constexpr int32_t kEnd = CQSEDirSearchBasic::kErrNoMoreEntries;
constexpr uint32_t kMaxNameLength = 255;
constexpr uint32_t kZipEndRecordSize = 22;
// An end record can be followed by a comment of up to 65535 bytes.
constexpr uint32_t kZipEndSearchWindow = kZipEndRecordSize + 0xFFFF;
// The ZIP end-of-central-directory and central-header signatures, and the fixed size of a central
// header.
constexpr uint32_t kZipEndSignature = 0x06054B50;
constexpr uint32_t kZipCentralSignature = 0x02014B50;
constexpr uint32_t kZipCentralHeaderSize = 46;
constexpr uint8_t kArjHostUnix = 2;
// The offset tried once when an LZH/LHA input does not start with a member header; it is the same
// offset the LZH self-extractor row in FileIdentify.cpp gives for its pattern.
constexpr int64_t kLhaSfxDataOffset = 1636;
constexpr uint32_t kTarBlock = 512;
constexpr uint32_t kCabHeaderSize = 40;
constexpr uint32_t kCabMaxName = 256;
// A stored gzip name is text; nothing sensible is longer than this.
constexpr uint32_t kGzNameScanLimit = 0x10000;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Text of a fixed-width field up to its first zero byte.
std::string FieldText(const uint8_t* field, size_t width) {
    // Example: the 7-byte field "ABC\0xyz" gives "ABC"; a field with no zero byte gives all its
    // bytes.
    if (width == 0) return {};
    const void* zero = std::memchr(field, 0, width);
    size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool ReadExactly(CArchiveInput& in, void* buffer, uint32_t count) {
    uint32_t got = 0;
    // A short read counts as failure, so callers never parse a partly filled buffer.
    return in.ReadBlock(buffer, count, got) && got == count;
}

}  // namespace

// Reads up to width octal digits, stopping at a zero byte; any other character, such as a space,
// returns -1. Example: "644" gives 420.
int32_t ParseOctalField(const char* text, uint32_t width, uint64_t& value) {
    value = 0;
    for (uint32_t i = 0; i < width && text[i] != 0; ++i) {
        if (text[i] < '0' || text[i] > '7') return -1;
        value = value * 8 + static_cast<uint64_t>(text[i] - '0');
    }
    return 0;
}

CQSEDirSearchARC::CQSEDirSearchARC(std::unique_ptr<CArchiveInput> input, uint32_t archiveType)
    : m_pInput(std::move(input)), m_ArcType(archiveType) {
    // m_Ready stays false when the input is missing, fails to open, or has no reachable first
    // header; FindFirst then returns 1.
    if (!m_pInput || !m_pInput->Open()) return;
    if (PositionAtFirstHeader()) {
        m_Ready = true;
        // Reads the first member now, so that FindFirst only has to report whether one was found.
        FindNext();
    }
}

CQSEDirSearchARC::~CQSEDirSearchARC() = default;

bool CQSEDirSearchARC::PositionAtFirstHeader() {
    CArchiveInput& in = *m_pInput;
    // Only CAB uses these bytes; the read also rejects inputs of fewer than 4 bytes for every
    // type.
    uint8_t first[512] = {};
    uint32_t got = 0;
    if (!in.ReadBlock(first, sizeof first, got) || got < 4) return false;
    switch (m_ArcType) {
        case kArcARJ: {
            uint16_t extended = 0;
            // For ARJ, the main header's size follows the 2-byte marker. The marker, the size
            // word, the header and its 4-byte CRC end at size + 8, where the extended-header size
            // word is read.
            return in.Seek(2, CArchiveInput::kFromStart) && in.ReadUInt16(m_HeaderSize) && m_HeaderSize != 0 &&
                   in.Seek(static_cast<int64_t>(m_HeaderSize) + 8, CArchiveInput::kFromStart) &&
                   in.ReadUInt16(extended);
        }
        case kArcPkZip2:
        case kArcPkZip1:
            return FindZipCentralDirectory();
        case kArcCAB:
            // CAB keeps its 40-byte header: offset 16 is where the file entries start, and offset
            // 28 holds their count, read by FindNextCab.
            if (got >= kCabHeaderSize) std::memcpy(m_HeaderArea, first, kCabHeaderSize);
            return std::memcmp(m_HeaderArea, "MSCF", 4) == 0 &&
                   in.Seek(Le32(m_HeaderArea + 16), CArchiveInput::kFromStart);
        default:
            // The other types start their first header at offset 0.
            return in.Seek(0, CArchiveInput::kFromStart);
    }
}

bool CQSEDirSearchARC::FindZipCentralDirectory() {
    CArchiveInput& in = *m_pInput;
    int64_t length = 0;
    if (!in.GetLength(length) || length < static_cast<int64_t>(kZipEndRecordSize)) return false;
    // The window covers the end record plus the longest comment. For example, a 1000-byte file is
    // searched whole, and a larger one in its last 65557 bytes.
    uint32_t window = static_cast<uint32_t>(std::min<int64_t>(length, kZipEndSearchWindow));
    std::vector<uint8_t> tail(window);
    if (!in.Seek(length - window, CArchiveInput::kFromStart) || !ReadExactly(in, tail.data(), window)) return false;
    // Backwards from the last place an end record fits, down to the window's
    // first byte. A record whose comment ends exactly at the end of the file is
    // preferred: a signature inside a comment or member data rarely does.
    for (int pass = 0; pass < 2; ++pass) {
        for (int64_t at = static_cast<int64_t>(window) - kZipEndRecordSize; at >= 0; --at) {
            const uint8_t* rec = tail.data() + at;
            if (Le32(rec) != kZipEndSignature) continue;
            int64_t recordEnd = at + kZipEndRecordSize + Le16(rec + 20);
            // Pass 0 takes only a record whose comment reaches exactly the window's end; pass 1
            // takes any whose comment fits. Example: a record at 978 in a 1000-byte window with a
            // zero comment length ends at 1000 and wins in pass 0.
            if (pass == 0 ? recordEnd != window : recordEnd > window) continue;
            // Offset 16 holds the central directory's start, counted from the input's start; a
            // failing seek lets further candidates be tried.
            if (in.Seek(Le32(rec + 16), CArchiveInput::kFromStart)) return true;
        }
    }
    return false;
}

int32_t CQSEDirSearchARC::FindFirst() {
    // 1 means the archive could not be opened or positioned; 0 means a first member is ready.
    if (!m_Ready) return 1;
    return m_HasMember ? 0 : kEnd;
}

int32_t CQSEDirSearchARC::FindNext() {
    if (!m_Ready) return kEnd;
    int32_t result;
    // A result of kSkipMember makes the loop read the following member.
    do {
        result = ReadNextMember();
    } while (result == kSkipMember);
    // Set on any member found, which FindFirst then reports.
    if (result == 0) m_HasMember = true;
    return result;
}

int32_t CQSEDirSearchARC::ReadNextMember() {
    switch (m_ArcType) {
        case kArcARJ:
            return FindNextArj();
        case kArcPkZip2:
        case kArcPkZip1:
            return FindNextZip();
        case kArcARC:
        case kArcPAK:
            return FindNextArc();
        case kArcLZH:
        case kArcLHA:
            return FindNextLHArc();
        case kArcTAR:
            return FindNextTar();
        case kArcGZ:
            return FindNextGZip();
        case kArcCAB:
            return FindNextCab();
        default:
            return kEnd;
    }
}

void CQSEDirSearchARC::SetRatio(double packed, double unpacked) {
    if (unpacked <= 0) {
        m_SizeRatio = 0;
        return;
    }
    // Packed size per thousand of unpacked size: 250 packed of 1000 unpacked gives 250, and an
    // incompressible member gives about 1000. A negative or huge value is clamped to 0 or
    // 0xFFFFFFFF, and an unpacked size of 0 gives 0.
    double ratio = packed * 1000.0 / unpacked;
    if (ratio <= 0)
        m_SizeRatio = 0;
    else if (ratio >= 4294967295.0)
        m_SizeRatio = 0xFFFFFFFFu;
    else
        m_SizeRatio = static_cast<uint32_t>(ratio);
}

bool CQSEDirSearchARC::IsValidMemberName(const std::string& name) {
    for (char c : name) {
        if (c == ':' || c == '?' || c == '*') return false;
        // As signed char, bytes 0x80 and up are negative, so they are refused along with control
        // characters.
        if (static_cast<signed char>(c) < 32) return false;
    }
    return true;
}

bool CQSEDirSearchARC::IsEscapingMemberName(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '\\' || name[0] == '/') return true;
    // A drive letter, e.g. "C:x", also counts as leaving the archive.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return true;
    const CPathCharacters chars(name);
    size_t start = 0;
    // Each component between separators is tested; <= lets the empty component after a trailing
    // separator be checked too. Example: "a\\..\\b" has ".." as its second component.
    while (start <= name.size()) {
        size_t end = chars.FindSeparator(start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::string CQSEDirSearchARC::SafeMemberName(const std::string& name) {
    size_t start = 0;
    // Example: "C:\\..\\x\\.\\y" loses its drive, its ".." and its "." and becomes "x\\y";
    // "..\\.." leaves an empty name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) start = 2;
    const CPathCharacters chars(name);
    std::string safe;
    while (start < name.size()) {
        size_t end = chars.FindSeparator(start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!safe.empty()) safe += '\\';
            safe += part;
        }
        start = end + 1;
    }
    // A folder member keeps its trailing separator.
    if (!safe.empty() && chars.EndsWithSeparator()) safe += '\\';
    return safe;
}

bool CQSEDirSearchARC::GetStoredName(std::string& name) {
    // Set only for a member whose name SetCurrentEntry rewrote.
    if (m_StoredName.empty()) return false;
    name = m_StoredName;
    return true;
}

int64_t CQSEDirSearchARC::DosDateTimeToMillis(uint32_t dosDateTime) {
    std::tm t{};
    // DOS packed date-time: years since 1980 in the top 7 bits, then month, day, hour and minute.
    // Seconds are stored in two-second units, so a seconds field of 29 gives 58.
    t.tm_year = 80 + static_cast<int>(dosDateTime >> 25);
    t.tm_mon = static_cast<int>((dosDateTime >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((dosDateTime >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
    t.tm_min = static_cast<int>((dosDateTime >> 5) & 0x3F);
    t.tm_sec = static_cast<int>(dosDateTime & 0x1F) * 2;
    // Interpreted as local time, letting mktime decide daylight saving.
    t.tm_isdst = -1;
    time_t seconds = std::mktime(&t);
    // A date mktime cannot represent gives -1 rather than a time.
    if (seconds == static_cast<time_t>(-1)) return -1;
    return static_cast<int64_t>(seconds) * 1000;
}

bool CQSEDirSearchARC::SetCurrentEntry() {
    // An empty name would repeat the previous member's record.
    if (m_RawName.empty()) return false;
    std::string name = m_RawName;
    // Slashes become backslashes before the checks, so both separators are handled alike.
    std::replace(name.begin(), name.end(), '/', '\\');
    // Cleared for each member, so a previous member's stored name is never reported.
    m_StoredName.clear();
    if (IsEscapingMemberName(name)) {
        // Listed inside the archive under what is left, so that a member
        // cannot hide by its name; the stored name stays for the warning.
        std::string safe = SafeMemberName(name);
        if (safe.empty()) {
            LogDebug("%s: member %s of %s not listed, no name is left inside the archive",
                     "CQSEDirSearchARC::SetCurrentEntry", name.c_str(), m_pInput->GetPath().c_str());
            return false;
        }
        m_StoredName = name;
        name = std::move(safe);
    }
    m_Name = name;
    // Every listed member carries the archive-member attribute.
    m_Attributes.SetBit(kAttrArchiveMember);
    return true;
}

int32_t CQSEDirSearchARC::FindNextArj() {
    CArchiveInput& in = *m_pInput;
    m_RawName.clear();
    uint8_t id[2];
    // Each member header begins with the ARJ marker and a nonzero basic-header size; anything else
    // ends the listing.
    if (!ReadExactly(in, id, sizeof id) || id[0] != 0x60 || id[1] != 0xEA) return kEnd;
    if (!in.ReadUInt16(m_HeaderSize) || m_HeaderSize == 0) return kEnd;
    int64_t headerStart = 0;
    if (!in.Tell(headerStart)) return kEnd;
    uint8_t* header = m_HeaderArea;
    // The fixed part of the member header: byte 0 is the first-header size, 3 the host OS, 8 the
    // time stamp, 12 the packed size, 16 the unpacked size and 20 the CRC.
    if (!ReadExactly(in, header, 32)) return kEnd;
    uint32_t firstSize = header[0];
    uint32_t packed = Le32(header + 12);
    m_MemberSize = Le32(header + 16);
    // Archives made on a Unix host keep Unix seconds instead of a DOS date-time.
    uint32_t stamp = Le32(header + 8);
    m_Modified = header[3] == kArjHostUnix ? static_cast<int64_t>(stamp) * 1000 : DosDateTimeToMillis(stamp);
    m_StoredChecksum = Le32(header + 20);
    SetRatio(packed, static_cast<double>(m_MemberSize));
    // The name area (name, comment, header CRC) lies between the first header and
    // the end of the basic header; a first header that claims more is broken.
    if (firstSize > static_cast<uint32_t>(m_HeaderSize) + 4) return kEnd;
    // Example: a basic header of 40 bytes with a first header of 30 gives 14 bytes of name area,
    // read from headerStart + 30.
    uint32_t nameArea = static_cast<uint32_t>(m_HeaderSize) - firstSize + 4;
    if (!in.Seek(headerStart + firstSize, CArchiveInput::kFromStart)) return kEnd;
    std::vector<uint8_t> names(nameArea);
    if (!ReadExactly(in, names.data(), nameArea)) return kEnd;
    // The name is the text up to the area's first zero byte, at most 255 bytes.
    m_RawName = FieldText(names.data(), std::min<size_t>(nameArea, kMaxNameLength));
    uint16_t extended = 0;
    // A member whose extended-header size cannot be read is still listed; the next call then fails
    // to find a marker.
    if (!in.ReadUInt16(extended)) return AcceptMember();
    // A nonzero extended header is skipped by its size before the packed data is skipped.
    if (extended != 0 && !in.Seek(extended, CArchiveInput::kFromCurrent)) return kEnd;
    if (!in.Seek(packed, CArchiveInput::kFromCurrent)) return kEnd;
    return AcceptMember();
}

int32_t CQSEDirSearchARC::FindNextZip() {
    CArchiveInput& in = *m_pInput;
    m_RawName.clear();
    uint8_t header[kZipCentralHeaderSize];
    // Central-directory entries follow each other, so each call reads the next one; the end
    // record's signature differs and ends the listing.
    if (!ReadExactly(in, header, sizeof header) || Le32(header) != kZipCentralSignature) return kEnd;
    // Central header offsets: 12 DOS time and date, 16 CRC, 20 packed size, 24 unpacked size, 28
    // name length, 30 extra length, 32 comment length.
    uint32_t packed = Le32(header + 20);
    m_MemberSize = Le32(header + 24);
    m_Modified = DosDateTimeToMillis(Le32(header + 12));
    m_StoredChecksum = Le32(header + 16);
    SetRatio(packed, static_cast<double>(m_MemberSize));
    uint32_t nameLength = Le16(header + 28);
    uint32_t take = std::min(nameLength, kMaxNameLength);
    char name[kMaxNameLength];
    if (!ReadExactly(in, name, take)) return kEnd;
    m_RawName.assign(name, take);
    // Example: a 300-byte name keeps 255 bytes and skips the other 45 together with the extra
    // field and comment, leaving the input at the next entry.
    int64_t skip = static_cast<int64_t>(nameLength - take) + Le16(header + 30) + Le16(header + 32);
    if (skip > 0) in.Seek(skip, CArchiveInput::kFromCurrent);
    return AcceptMember();
}

int32_t CQSEDirSearchARC::FindNextArc() {
    CArchiveInput& in = *m_pInput;
    // Marker 1Ah, then the method: 0 ends the archive; 1 is the old header
    // without the unpacked size; up to 11 (the last PAK method) are members.
    uint8_t header[29] = {};
    if (!ReadExactly(in, header, 2) || header[0] != 0x1A) return kEnd;
    uint8_t method = header[1];
    if (method == 0 || method > 11) return kEnd;
    // The whole header is 25 bytes for method 1 and 29 otherwise, 2 of which are already read.
    uint32_t rest = method == 1 ? 23 : 27;
    if (!ReadExactly(in, header + 2, rest)) return kEnd;
    // The name field is 13 bytes at offset 2. Packed size, date, time and CRC follow at 15, 19, 21
    // and 23, and the unpacked size is at 25 for later methods.
    m_RawName = FieldText(header + 2, 13);
    // A name with characters a file name cannot hold means this is not a real header.
    if (!IsValidMemberName(m_RawName)) return kEnd;
    uint32_t packed = Le32(header + 15);
    uint32_t date = Le16(header + 19);
    uint32_t time = Le16(header + 21);
    m_MemberSize = method == 1 ? packed : Le32(header + 25);
    m_Modified = DosDateTimeToMillis((date << 16) | time);
    m_StoredChecksum = Le16(header + 23);
    SetRatio(packed, static_cast<double>(m_MemberSize));
    // A packed size above the unpacked one ends the listing; e.g. 2000 against 1000 gives a ratio
    // of 2000.
    if (m_SizeRatio >= 1001) return kEnd;
    if (!in.Seek(packed, CArchiveInput::kFromCurrent)) return kEnd;
    return AcceptMember();
}

int32_t CQSEDirSearchARC::FindNextLHArc() {
    CArchiveInput& in = *m_pInput;
    uint8_t header[22];
    int64_t headerStart = 0;
    for (int attempt = 0;; ++attempt) {
        if (!in.Tell(headerStart)) return kEnd;
        if (!ReadExactly(in, header, 4) || !ReadExactly(in, header + 4, 18)) return kEnd;
        m_HeaderSize = header[0];
        // Member headers carry a method id such as "-lh5-" from offset 2, so 'h' at offset 4 or
        // '-' at offset 6 marks one.
        if (header[4] == 'h' || header[6] == '-') break;
        // A self-extracting file carries its archive at a fixed offset.
        int64_t at = 0;
        // The self-extractor offset is tried only on the first attempt, and only if the input has
        // not already passed offset 1636.
        if (attempt == 0 && in.Tell(at) && at <= kLhaSfxDataOffset &&
            in.Seek(kLhaSfxDataOffset, CArchiveInput::kFromStart))
            continue;
        return kEnd;
    }
    // Fixed header fields: 7 packed size, 11 unpacked size, 15 DOS time, 20 header level, 21 name
    // length.
    uint32_t packed = Le32(header + 7);
    uint32_t level = header[20];
    // A length byte gives at most 255, so the name always fits the buffer.
    uint32_t nameLength = header[21];
    char name[255];
    if (!ReadExactly(in, name, nameLength)) return kEnd;
    m_RawName.assign(name, nameLength);
    LogTrace("%s: procesing %s", "CQSEDirSearchARC::FindNextLHArc", m_RawName.c_str());
    uint32_t skipCount = 0;
    uint16_t crc = 0;
    if (level == 0) {
        if (m_HeaderSize == nameLength + 23) return kEnd;
        if (!in.ReadUInt16(crc)) return kEnd;
    } else if (level == 1) {
        if (m_HeaderSize == nameLength + 40) return kEnd;
        uint8_t tail[5];
        if (!ReadExactly(in, tail, sizeof tail)) return kEnd;
        crc = Le16(tail);
        // Level 1 needs the OS id 'M' after the CRC; the word after it is the first extended
        // header's size.
        if (tail[2] != 'M') return kEnd;
        uint32_t low = tail[3];
        skipCount = low ? static_cast<uint8_t>(low + 5) : 0;
        // The extended headers lie inside the packed size; one of them may
        // carry the member's folder.
        const std::string folder = ReadLhaFolder(Le16(tail + 3), packed);
        if (!folder.empty()) m_RawName = folder + "/" + m_RawName;
    } else {
        return kEnd;
    }
    m_MemberSize = Le32(header + 11);
    m_Modified = DosDateTimeToMillis(Le32(header + 15));
    m_StoredChecksum = crc;
    SetRatio(static_cast<double>(packed) - skipCount, static_cast<double>(m_MemberSize));
    // The data follows the header, whose size byte counts from byte 2.
    in.Seek(headerStart + m_HeaderSize + 2 + packed, CArchiveInput::kFromStart);
    return AcceptMember();
}

std::string CQSEDirSearchARC::ReadLhaFolder(uint16_t firstSize, uint32_t packed) {
    // Each extended header: its type, its data, and the size of the next one
    // (0 after the last). Their sizes count towards the packed size.
    constexpr uint8_t kFolderHeader = 0x02;
    constexpr uint8_t kLhaSeparator = 0xFF;
    constexpr int kMaxExtendedHeaders = 64;
    CArchiveInput& in = *m_pInput;
    std::string folder;
    uint64_t used = 0;
    uint32_t size = firstSize;
    // At most 64 headers are followed. The walk stops once their sizes exceed the packed size, or
    // when one is under 3 bytes, the type byte plus the next size.
    for (int n = 0; size != 0 && n < kMaxExtendedHeaders; ++n) {
        used += size;
        if (size < 3 || used > packed) break;
        std::vector<uint8_t> header(size);
        if (!ReadExactly(in, header.data(), size)) break;
        if (header[0] == kFolderHeader) {
            // The data lies between the type byte and the trailing size word, limited to 255
            // bytes.
            const size_t length = std::min<size_t>(size - 3, kMaxNameLength);
            folder.assign(reinterpret_cast<const char*>(header.data() + 1), length);
            // 0xFF is never part of a double-byte character; a 0x5C can be.
            const CPathCharacters chars(folder);
            for (size_t i = 0; i < folder.size(); ++i)
                if (static_cast<uint8_t>(folder[i]) == kLhaSeparator || chars.IsSeparatorAt(i)) folder[i] = '/';
        }
        // The last two bytes of each header give the size of the next one.
        size = Le16(header.data() + size - 2);
    }
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

int32_t CQSEDirSearchARC::FindNextTar() {
    CArchiveInput& in = *m_pInput;
    // One spare zero byte past the block; the fields are read through FieldText and
    // ParseOctalField, which stop at their widths.
    uint8_t block[kTarBlock + 1] = {};
    if (!ReadExactly(in, block, kTarBlock) || !IsTarHeader(block, kTarBlock)) return kEnd;
    const char* text = reinterpret_cast<const char*>(block);
    // The name comes from the 100-byte field; an empty one ends the listing.
    m_RawName = FieldText(block, 100);
    if (m_RawName.empty()) return kEnd;
    uint64_t size = 0, seconds = 0, checksum = 0;
    // Size at 124, modification seconds at 136 and checksum at 148, all in octal; a field that
    // fails to parse ends the listing.
    if (ParseOctalField(text + 124, 12, size) != 0) return kEnd;
    if (ParseOctalField(text + 136, 12, seconds) != 0) return kEnd;
    if (ParseOctalField(text + 148, 8, checksum) != 0) return kEnd;
    m_MemberSize = size;
    // Only the low 32 bits of the seconds are kept.
    m_Modified = static_cast<int64_t>(static_cast<uint32_t>(seconds)) * 1000;
    m_StoredChecksum = static_cast<uint32_t>(checksum);
    // Offset 345 holds the ustar prefix, which is joined in front of the name.
    if (block[345] != 0) m_RawName = FieldText(block + 345, 155) + "/" + m_RawName;
    // Tar stores members unpacked, so the ratio is fixed at 1000.
    m_SizeRatio = 1000;
    // Data is padded to whole blocks: 1000 bytes take 2 blocks, so 1024 bytes are skipped to reach
    // the next header.
    uint64_t dataBlocks = size / kTarBlock + (size % kTarBlock ? 1 : 0);
    in.Seek(static_cast<int64_t>(dataBlocks * kTarBlock), CArchiveInput::kFromCurrent);
    return AcceptMember();
}

int32_t CQSEDirSearchARC::FindNextGZip() {
    CArchiveInput& in = *m_pInput;
    int64_t position = 0, length = 0;
    // A gzip input holds one member. After it the input is left at its end, so the next call stops
    // here.
    if (in.Tell(position) && in.GetLength(length) && position == length) return kEnd;
    // The flags are at offset 3 and the modification time at 4; the two bytes after the time are
    // skipped.
    in.Seek(3, CArchiveInput::kFromStart);
    uint8_t flags = 0;
    uint32_t mtime = 0;
    if (!ReadExactly(in, &flags, 1) || !in.ReadUInt32(mtime)) return kEnd;
    in.Seek(2, CArchiveInput::kFromCurrent);
    // Flag 0x04: an extra field preceded by its length.
    if (flags & 0x04) {
        uint16_t extraLength = 0;
        if (!in.ReadUInt16(extraLength)) return kEnd;
        in.Seek(extraLength, CArchiveInput::kFromCurrent);
    }
    m_RawName.clear();
    // Flag 0x08: a zero-terminated name, read for up to 65536 bytes with at most 255 kept.
    if (flags & 0x08) {
        for (uint32_t i = 0; i < kGzNameScanLimit; ++i) {
            uint8_t c = 0;
            if (!ReadExactly(in, &c, 1) || c == 0) break;
            if (m_RawName.size() < kMaxNameLength) m_RawName.push_back(static_cast<char>(c));
        }
    } else {
        // Without a stored name, the input's file name is used without its ".gz"; e.g.
        // "log.txt.gz" is listed as "log.txt".
        m_RawName = in.GetFileName();
        if (EndsWithNoCase(m_RawName, ".gz")) m_RawName.resize(m_RawName.size() - 3);
    }
    // Flag 0x10: a zero-terminated comment, which is skipped.
    if (flags & 0x10) {
        uint8_t c = 1;
        while (c != 0 && ReadExactly(in, &c, 1)) {
        }
    }
    // Flag 0x02: a 2-byte header CRC.
    if (flags & 0x02) in.Seek(2, CArchiveInput::kFromCurrent);
    int64_t dataStart = 0;
    in.Tell(dataStart);
    uint32_t crc = 0, isize = 0;
    // The last 8 bytes hold the CRC and the unpacked size modulo 2^32.
    if (!in.GetLength(length) || !in.Seek(length - 8, CArchiveInput::kFromStart) || !in.ReadUInt32(crc) ||
        !in.ReadUInt32(isize))
        return kEnd;
    m_StoredChecksum = crc;
    m_MemberSize = isize;
    // A zero time means none is stored, and m_Modified keeps its previous value.
    if (mtime != 0) m_Modified = static_cast<int64_t>(mtime) * 1000;
    // The packed size is everything between the header and the 8-byte trailer.
    SetRatio(static_cast<double>(length - dataStart - 8), static_cast<double>(isize));
    in.Seek(0, CArchiveInput::kFromEnd);
    return AcceptMember();
}

int32_t CQSEDirSearchARC::FindNextCab() {
    CArchiveInput& in = *m_pInput;
    // Offset 28 of the saved CAB header is the number of file entries; m_CabMemberIndex counts
    // those already read.
    if (m_CabMemberIndex >= Le16(m_HeaderArea + 28)) return kEnd;
    uint8_t entry[16];
    // The fixed part of a file entry: 0 unpacked size, 10 date, 12 time, 14 attributes; the
    // zero-terminated name follows it.
    if (!ReadExactly(in, entry, sizeof entry)) return kEnd;
    std::string name;
    if (in.ReadCString(name, kCabMaxName) == 0) return kEnd;
    m_RawName = name;
    m_MemberSize = Le32(entry);
    m_Modified = DosDateTimeToMillis((static_cast<uint32_t>(Le16(entry + 10)) << 16) | Le16(entry + 12));
    uint16_t attributes = Le16(entry + 14);
    // Attributes are rebuilt from the entry's flags for each member.
    m_Attributes.ClearAll();
    static const struct {
        uint16_t cab;
        int32_t bit;
    } kAttributeMap[] = {{0x01, kAttrReadOnly},
                         {0x02, kAttrHidden},
                         {0x04, kAttrSystem},
                         {0x20, kAttrArchive},
                         {0x40, kAttrHoldsExecutable}};
    for (const auto& m : kAttributeMap)
        if (attributes & m.cab) m_Attributes.SetBit(m.bit);
    ++m_CabMemberIndex;
    return AcceptMember();
}

void CQSEDirSearchARC::GetAttributes(CffAttribFlags& attributes) { attributes = m_Attributes; }
bool CQSEDirSearchARC::HasAttribute(int32_t bit) { return m_Attributes.IsSet(bit); }
void CQSEDirSearchARC::GetModified(int64_t& time) { time = m_Modified; }
// Only the modification time is recorded, so these leave the argument untouched.
void CQSEDirSearchARC::GetAccessed(int64_t&) {}
void CQSEDirSearchARC::GetCreated(int64_t&) {}

int32_t CQSEDirSearchARC::GetSize(uint64_t& size) {
    size = m_MemberSize;
    return 0;
}

// Both return the name as it is listed inside the archive.
std::string CQSEDirSearchARC::GetName() { return m_Name; }
std::string CQSEDirSearchARC::GetFullName() { return m_Name; }

void CQSEDirSearchARC::NormalisePath() {
    // Keeps only what FileNameOf gives of the listed name; m_StoredName is left as it was.
    m_Name = FileNameOf(m_Name);
}

uint32_t CQSEDirSearchARC::GetSizeRatio() { return m_SizeRatio; }
uint32_t CQSEDirSearchARC::GetStoredChecksum() { return m_StoredChecksum; }
uint32_t CQSEDirSearchARC::GetArcType() { return m_ArcType; }
// Members cannot be opened through this search, so every name gives -1.
int32_t CQSEDirSearchARC::OpenFile(const std::string&) { return -1; }

bool CQSEDirSearchARC::VGenerateUnPrelinkedFile() {
    LogDebug("%s: this method should not be invoked, it is not implemented. ",
             "CQSEDirSearchARC::VGenerateUnPrelinkedFile");
    return false;
}

void CQSEDirSearchARC::VDeleteUnPrelinkedFile() {
    LogDebug("%s: this method should not be invoked, it is not implemented. ", "CQSEDirSearchARC::VDeleteUnPrelinkedFile");
}
