/*
 * Stores one entry in a temporary store as a header followed by exactly m_Size content bytes. The
 * header holds a type byte, short name and directory strings, four attribute bytes and a 4-byte
 * size written little-endian. Content comes from a buffer, from a file copied in fixed pieces, or
 * from a writer callback whose size is measured afterwards and patched into the header. On
 * reading, ReadHeader notes where the content starts and LoadContent pulls it into memory and
 * classifies it as text or binary. WriteXml then emits it, and FreeContent releases the memory
 * between entries.
 */
#include "app/scanfile/StoredFileEntry.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/BasicXmlWriter.h"
#include "core/QSEStream.h"
#include "core/ScanLogger.h"
#include "swscan/QSEFile.h"

CStoredFileEntry::CStoredFileEntry(uint8_t type, const std::string& name, const std::string& directory,
                                   uint32_t size)
    : m_Type(type), m_Name(name), m_Directory(directory), m_Size(size) {}

int32_t CStoredFileEntry::WriteHeader(CQSEStream& store) const {
    store.Write(&m_Type, 1);
    store.WriteShortString(m_Name);
    store.WriteShortString(m_Directory);
    m_Attributes.Write(store, kAttributeBytes);
    WriteLittleEndian(store, 4, m_Size);
    return store.GetError();
}

int32_t CStoredFileEntry::ReadHeader(CQSEStream& store, int64_t end) {
    store.Read(&m_Type, 1);
    m_Name = store.ReadShortString();
    m_Directory = store.ReadShortString();
    m_Attributes.Read(store, kAttributeBytes);
    m_Size = store.ReadUInt32();
    if (!store.IsGood()) return store.GetError();
    // Content begins right after the header. WriteStore later seeks to this offset plus m_Size to
    // reach the next entry.
    m_ContentOffset = store.Tell();
    // Example: with end 1000 and content at 900, a size of 150 is refused because only 100 bytes
    // remain. Subtracting instead of adding the offset and size avoids overflow.
    if (m_ContentOffset < 0 || m_ContentOffset > end || static_cast<uint64_t>(end - m_ContentOffset) < m_Size)
        return -1;
    return 0;
}

int32_t CStoredFileEntry::WriteFromFile(CQSEStream& store, CQSEFile& file) {
    const uint64_t position = file.GetPosition();
    // Copying always starts at the file's beginning, whatever position it was last read from.
    if (file.Seek(0) != 0) return -1;
    std::vector<uint8_t> piece(kCopyPiece);
    uint64_t left = m_Size;
    while (left > 0 && store.IsGood()) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyPiece));
        uint32_t got = 0;
        // A read error or a zero-byte read stops the loop while left is still nonzero, so the
        // result is -1.
        if (file.Read(piece.data(), want, &got) != 0 || got == 0) break;
        // got is clamped so that a read reporting more than was asked never writes past the piece.
        got = std::min(got, want);
        store.Write(piece.data(), got);
        left -= got;
    }
    // The saved position is restored whether or not the copy succeeded.
    file.Seek(position);
    return left == 0 && store.IsGood() ? 0 : -1;
}

int32_t CStoredFileEntry::WriteBytes(CQSEStream& store, const void* bytes) {
    if (m_Size > 0) store.Write(bytes, m_Size);
    return store.GetError();
}

int32_t CStoredFileEntry::WriteWithWriter(CQSEStream& store, const StoredContentWriter& writer) {
    const char* method = "CStoredFileEntry::WriteWithWriter";
    const int64_t start = store.Tell();
    // The header first goes out with size 0 as a placeholder.
    m_Size = 0;
    if (start < 0 || WriteHeader(store) != 0) return -1;
    const int64_t contentStart = store.Tell();
    const int32_t rc = writer ? writer(store) : -1;
    const int64_t end = store.Tell();
    // A writer's own nonzero code is passed through unchanged. Stream failures and a missing
    // writer give -1.
    if (rc != 0 || !store.IsGood() || contentStart < 0 || end < contentStart) return rc != 0 ? rc : -1;
    const uint64_t written = static_cast<uint64_t>(end - contentStart);
    // Example: 5 GiB of content is refused and leaves the placeholder header behind. StoreEntry
    // then keeps its old end, so the next entry overwrites these bytes.
    if (written > kMaxSize) {
        LogWarning("%s: %s is larger than 4 GiB (%llu bytes); not stored.", method, m_Name.c_str(),
                   static_cast<unsigned long long>(written));
        return -1;
    }
    m_Size = static_cast<uint32_t>(written);
    // The header's length does not depend on the size, so rewriting it here replaces exactly the
    // placeholder. The stream then returns to the content's end.
    store.Seek(start);
    WriteHeader(store);
    store.Seek(end);
    return store.GetError();
}

int32_t CStoredFileEntry::LoadContent(CQSEStream& store) {
    FreeContent();
    if (store.Seek(m_ContentOffset) != 0) return store.GetError();
    // One extra byte holds a terminating zero. Using nothrow turns a failed allocation into -1
    // instead of an exception.
    m_Content.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_Size) + 1]);
    if (!m_Content) return -1;
    if (m_Size > 0) store.Read(m_Content.get(), m_Size);
    m_Content[m_Size] = 0;
    if (!store.IsGood()) {
        FreeContent();
        return store.GetError();
    }
    // Software usage data is always treated as binary, whatever its bytes are.
    m_IsText = m_Type != kStoredSoftwareUsageData && IsTextContent(m_Content.get(), m_Size);
    return 0;
}

void CStoredFileEntry::FreeContent() {
    m_Content.reset();
    m_IsText = false;
}

bool CStoredFileEntry::IsTextContent(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        // Example: the bytes 'A', 9, 200 fail on 200. Empty content counts as text.
        if (c != 9 && c != 10 && c != 13 && (c < 32 || c > 126)) return false;
    }
    return true;
}

const char* CStoredFileEntry::TypeText(uint8_t type) {
    switch (type) {
        case kStoredSystemCommand: return "systemcommand";
        case kStoredUserCommand: return "usercommand";
        case kStoredScanLogFile: return "scanlogfile";
        case kStoredBootBlock: return "bootblock";
        case kStoredMasterBootRecord: return "masterbootrecord";
        case kStoredSoftwareUsageData: return "softwareusagedata";
        // Type 0 and any value without a case print as storedfile.
        default: return "storedfile";
    }
}

void CStoredFileEntry::WriteXml(CBasicXmlWriter& writer) const {
    writer.StartElement("storedfile");
    writer.AddAttribute("type", std::string(TypeText(m_Type)));
    writer.AddAttribute("name", m_Name);
    // Unsigned: a size above 2 GiB must not print as a negative number.
    writer.AddAttribute("size", std::to_string(m_Size));
    writer.AddAttribute("istext", std::string(m_IsText ? "1" : "0"));
    // Contents are always written whole, so istruncated is constant.
    writer.AddAttribute("istruncated", std::string("0"));
    writer.AddAttribute("dir", m_Directory);
    writer.StartElement("contents");
    // Without loaded content, the data is written with length 0.
    writer.AddData(m_IsText, m_Content.get(), m_Content ? m_Size : 0);
    writer.CloseNamedElement("contents");
    writer.CloseNamedElement("storedfile");
}
