// One file or text kept for the scan file's stored-files section: its header
// in a temporary store, its content and its XML form.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ffAttribFlags.h"

class CBasicXmlWriter;
class CQSEFile;
class CQSEStream;

enum EStoredFileType : uint8_t {
    kStoredFile = 0,
    kStoredSystemCommand = 1,
    kStoredUserCommand = 2,
    kStoredScanLogFile = 3,
    kStoredBootBlock = 4,
    kStoredMasterBootRecord = 6,
    kStoredSoftwareUsageData = 7,
};

// Writes an entry's content straight into a store; 0 on success.
using StoredContentWriter = std::function<int32_t(CQSEStream& store)>;

class CStoredFileEntry {
public:
    // The header's size field is 32 bits wide.
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFull;
    static constexpr uint32_t kCopyPiece = 32768;
    static constexpr int32_t kAttributeBytes = 4;

    CStoredFileEntry() = default;
    CStoredFileEntry(uint8_t type, const std::string& name, const std::string& directory, uint32_t size);
    CStoredFileEntry(const CStoredFileEntry&) = delete;
    CStoredFileEntry& operator=(const CStoredFileEntry&) = delete;

    // The stream's error after writing or reading the header.
    int32_t WriteHeader(CQSEStream& store) const;
    // Also notes where the content starts; an entry whose content would run
    // past end is refused (-1).
    int32_t ReadHeader(CQSEStream& store, int64_t end);

    // Copies the whole file in pieces and puts its read position back; -1
    // when the copy ends short of the size.
    int32_t WriteFromFile(CQSEStream& store, CQSEFile& file);
    int32_t WriteBytes(CQSEStream& store, const void* bytes);
    // Header with size 0, the writer's bytes, then the header again with the
    // size measured. Content beyond 4 GiB is refused.
    int32_t WriteWithWriter(CQSEStream& store, const StoredContentWriter& writer);

    int32_t LoadContent(CQSEStream& store);
    void FreeContent();
    void WriteXml(CBasicXmlWriter& writer) const;

    // Every byte a tab, line feed, carriage return or printable ASCII.
    static bool IsTextContent(const uint8_t* bytes, size_t length);
    static const char* TypeText(uint8_t type);

    uint8_t m_Type = kStoredFile;
    std::string m_Name;
    std::string m_Directory;
    CffAttribFlags m_Attributes;
    uint32_t m_Size = 0;
    int64_t m_ContentOffset = 0;
    std::unique_ptr<uint8_t[]> m_Content;
    bool m_IsText = false;
};
