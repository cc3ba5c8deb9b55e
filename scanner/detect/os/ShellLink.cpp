/*
 * Parses a shortcut file's bytes. ParseShellLink checks the 76-byte header, skips the target id
 * list, reads the link-information block through CLinkInfoBlock, then reads the counted string
 * items in flag order through ReadShortcutString. CLinkReader holds the one shared position. Each
 * step leaves it after what it consumed, or at or past the end of the data when something is cut
 * short, so later reads fail instead of reading past the buffer. Path texts keep their stored
 * bytes; string items are converted from UTF-16.
 */
#include "detect/os/ShellLink.h"

#include <algorithm>

#include "core/CodePage.h"
#include "core/LittleEndian.h"

namespace {

// Sequential reads over the file's bytes; positions are 64-bit so that
// offsets and sizes taken from the file cannot wrap.
class CLinkReader {
public:
    CLinkReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    uint64_t Position() const { return m_Position; }
    void Seek(uint64_t position) { m_Position = position; }
    // Returns zero for any position at or past the end, so callers can compare the result with a
    // wanted length without unsigned underflow.
    uint64_t Available(uint64_t at) const { return at < m_Size ? m_Size - at : 0; }
    const uint8_t* At(uint64_t at) const { return m_Data + at; }

    // On a short read nothing is copied and the position moves to the end, never back from a Seek
    // that went past it, so every later read fails too. Example: with size 80, position 78 and n
    // 4, only 2 bytes are available and the position becomes 80.
    bool Read(void* out, uint64_t n) {
        if (Available(m_Position) < n) {
            m_Position = std::max<uint64_t>(m_Position, m_Size);
            return false;
        }
        std::copy_n(m_Data + m_Position, n, static_cast<uint8_t*>(out));
        m_Position += n;
        return true;
    }
    bool ReadU16(uint16_t& v) {
        uint8_t b[2];
        if (!Read(b, 2)) return false;
        v = LoadLe16(b);
        return true;
    }
    bool ReadU32(uint32_t& v) {
        uint8_t b[4];
        if (!Read(b, 4)) return false;
        v = LoadLe32(b);
        return true;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

// Stops at the first NUL unit. Where wchar_t is 32-bit, a high surrogate followed by a low one
// becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner is passed through unchanged.
std::wstring Utf16Units(const uint8_t* p, size_t units) {
    std::wstring out;
    out.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        uint32_t cu = LoadLe16(p + 2 * i);
        // Some writers count the terminating NUL: the text ends there.
        if (cu == 0) break;
        if constexpr (sizeof(wchar_t) == 4) {
            if (cu >= 0xD800 && cu < 0xDC00 && i + 1 < units) {
                const uint32_t lo = LoadLe16(p + 2 * (i + 1));
                if (lo >= 0xDC00 && lo < 0xE000) {
                    cu = 0x10000 + ((cu - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
        }
        out += static_cast<wchar_t>(cu);
    }
    return out;
}

// A counted UTF-16 string item; false when it is cut short or empty.
bool ReadShortcutString(CLinkReader& reader, std::string& text) {
    text.clear();
    uint16_t count = 0;
    if (!reader.ReadU16(count)) return false;
    // count is at most 65535, so bytes is at most 131070; the product is computed in 64 bits.
    const uint64_t bytes = 2ull * count;
    // A count that reaches past the data leaves the reader at its end. The items after it are then
    // not read from the wrong place.
    if (reader.Available(reader.Position()) < bytes) {
        reader.Read(nullptr, bytes);  // moves to the end
        return false;
    }
    // The position moves past all count units, even when a NUL ended the text earlier.
    text = WideToAnsi(Utf16Units(reader.At(reader.Position()), count));
    reader.Seek(reader.Position() + bytes);
    return !text.empty();
}

// The link-information block as far as its own size and the file reach.
class CLinkInfoBlock {
public:
    // m_Size is the declared size clipped to the bytes left in the file. Every Has check therefore
    // keeps reads inside the data as well as inside the block.
    CLinkInfoBlock(const CLinkReader& reader, uint64_t start, uint32_t size)
        : m_Reader(reader), m_Start(start), m_Size(std::min<uint64_t>(size, reader.Available(start))) {}

    // Written so that a huge offset taken from the file cannot wrap a sum. Example: with m_Size
    // 60, offset 50 and n 16, only 10 bytes remain, so it returns false.
    bool Has(uint64_t offset, uint64_t n) const { return offset <= m_Size && m_Size - offset >= n; }
    // Checks nothing itself; each caller first proves with Has that the four bytes lie inside the
    // block.
    uint32_t U32(uint64_t offset) const { return LoadLe32(m_Reader.At(m_Start + offset)); }

    // NUL-terminated text of at most max bytes at offset, cut where the block ends.
    std::string Text(uint64_t offset, uint64_t max) const {
        // Reads at most the smallest of max, the rest of the block and 259 bytes, and stops at the
        // first NUL. Text with no terminator is cut at that limit.
        if (offset >= m_Size) return {};
        const uint64_t n = std::min<uint64_t>({max, m_Size - offset, kShellLinkMaxPathText});
        const char* p = reinterpret_cast<const char*>(m_Reader.At(m_Start + offset));
        return std::string(p, std::find(p, p + n, '\0'));
    }

private:
    const CLinkReader& m_Reader;
    uint64_t m_Start;
    uint64_t m_Size;
};

// The offsets at 12, 16, 20 and 24 are relative to the block start. Flags bit 0 enables the volume
// part and bit 1 the network part. The base path comes first from the text after the volume id,
// else from the share name. A non-empty local base path replaces either.
void ReadVolumeAndPaths(const CLinkInfoBlock& block, uint32_t flags, SShellLink& link) {
    const uint64_t volumeIdOffset = block.U32(12);
    const uint64_t localBaseOffset = block.U32(16);
    const uint64_t netOffset = (flags & 2) ? block.U32(20) : 0;
    const uint64_t suffixOffset = block.U32(24);
    std::string base;

    if ((flags & 1) && volumeIdOffset != 0 && block.Has(volumeIdOffset, 16)) {
        const uint64_t volumeIdSize = block.U32(volumeIdOffset);
        if (volumeIdSize != 0) {
            const uint64_t volumeEnd = volumeIdOffset + volumeIdSize;
            // Reads the gap between the end of the volume id and the next structure: the network
            // part if there is one, else the local base path. Example: a volume id at 28 with size
            // 17 ends at 45; with the local base at 60, at most 15 bytes are read.
            const uint64_t next = netOffset != 0 ? netOffset : localBaseOffset;
            if (next > volumeEnd) base = block.Text(volumeEnd, next - volumeEnd);
        }
    }
    uint64_t netSize = 0;
    // Tried only when the volume part gave nothing. The share-name offset is relative to the
    // network part and must leave at least two bytes inside that part's declared size.
    if (base.empty() && netOffset != 0 && block.Has(netOffset, 20)) {
        const uint64_t size = block.U32(netOffset);
        const uint64_t netNameOffset = block.U32(netOffset + 8);
        if (size >= netNameOffset + 2) {
            base = block.Text(netOffset + netNameOffset, size - netNameOffset);
            netSize = size;
        }
    }
    // The local base path and the suffix are read only at or after netOffset plus the size of the
    // network part when that part supplied the name. An offset that points inside the network part
    // is ignored.
    if (localBaseOffset != 0 && localBaseOffset >= netOffset + netSize) {
        std::string local = block.Text(localBaseOffset, kShellLinkMaxPathText);
        if (!local.empty()) base = std::move(local);
    }
    link.basePath = std::move(base);
    if (suffixOffset != 0 && suffixOffset >= netOffset + netSize)
        link.remainingPath = block.Text(suffixOffset, kShellLinkMaxPathText);
}

// After a block of nonzero size, the reader is put at start + size, the block's declared end, so
// the string items are found even when the inner offsets are bad. A size of 0 leaves the reader
// just after the size field. A cut-short size field leaves it at the end of the data.
void ReadLinkInfo(CLinkReader& reader, SShellLink& link) {
    const uint64_t start = reader.Position();
    uint32_t size = 0;
    if (!reader.ReadU32(size) || size == 0) return;
    const uint64_t end = start + size;
    if (size >= 25) {
        const CLinkInfoBlock block(reader, start, size);
        // Needs 28 bytes of the block, within both its size and the file, before the flags at 8
        // and the offsets up to 24 are read.
        if (block.Has(4, 24)) {
            const uint32_t flags = block.U32(8);
            link.volumeTypeKnown = true;
            link.volumeType = flags & 3;
            ReadVolumeAndPaths(block, flags, link);
        }
    }
    reader.Seek(end);
}

}  // namespace

int32_t ParseShellLink(const uint8_t* data, size_t size, SShellLink& link) {
    link = SShellLink();
    // A buffer counts as a link only when it holds at least 76 bytes and its first 32-bit value is
    // 76. The flags sit at offset 20 and the show command at 60.
    if (!data || size < kShellLinkHeaderSize || LoadLe32(data) != kShellLinkHeaderSize) return kShellLinkNotALink;
    link.linkFlags = LoadLe32(data + 20);
    link.showCommand = LoadLe32(data + 60);
    CLinkReader reader(data, size);
    reader.Seek(kShellLinkHeaderSize);
    if (link.linkFlags & kLinkHasTargetIdList) {
        uint16_t idListSize = 0;
        // The id list is skipped by its 16-bit size without being read. A Seek past the end only
        // makes later reads fail.
        if (reader.ReadU16(idListSize)) reader.Seek(reader.Position() + idListSize);
    }
    if (link.HasLinkInfo()) ReadLinkInfo(reader, link);
    std::string dropped;
    // The items are read in this fixed order and a missing flag skips its item. A cut-short item
    // leaves the reader at the end, so the items after it come out empty.
    if (link.linkFlags & kLinkHasName) ReadShortcutString(reader, link.description);
    // The relative path is read only so that the working directory and arguments after it are
    // found; it is not kept.
    if (link.linkFlags & kLinkHasRelativePath) ReadShortcutString(reader, dropped);
    if (link.linkFlags & kLinkHasWorkingDir) ReadShortcutString(reader, link.workingDirectory);
    if (link.linkFlags & kLinkHasArguments) ReadShortcutString(reader, link.arguments);
    // Returns 0 even when blocks were cut short; whatever could be read stays in link.
    return 0;
}
