// Reads the version strings of an executable's version resource (PE and NE)
// and the module name and description of NE and LE/LX executables, through
// the open file of a directory search.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class CQSEDirSearchBasic;

class CDllVerReader {
public:
    static constexpr uint32_t kHeadBytes = 8192;
    static constexpr uint32_t kHeaderCopyBytes = 1280;
    static constexpr uint32_t kHeaderInHeadLimit = 8100;
    static constexpr uint32_t kReadAheadBytes = 1024;
    static constexpr uint32_t kMaxPEVersionBytes = 65536;
    static constexpr uint32_t kVersionStringCount = 8;

    explicit CDllVerReader(CQSEDirSearchBasic* search) : m_pSearch(search) {}
    virtual ~CDllVerReader() = default;
    CDllVerReader(const CDllVerReader&) = delete;
    CDllVerReader& operator=(const CDllVerReader&) = delete;

    // Fills the map (index 0..7, see GetVersionStringIndex) and the two texts.
    // head: the file's first kHeadBytes bytes (all of a shorter file) when the
    // caller has read them already; read here when null.
    void ReadVersionInfo(uint32_t exeType, std::map<uint32_t, std::string>& strings, const uint8_t* head = nullptr,
                         uint32_t headCount = 0);

    const std::string& GetModuleName() const { return m_ModuleName; }
    const std::string& GetDescription() const { return m_Description; }

    // Whether the key is one of the eight version strings (any letter case).
    static bool GetVersionStringIndex(const std::string& key, uint32_t& index);
    static const char* GetVersionStringKey(uint32_t index);

private:
    enum class EForm { kWide, kNarrow };
    enum class EMatch { kById, kByLanguage };

    void LocateHeader(const uint8_t* head, uint32_t count);
    void ReadModuleNames(uint32_t exeType);
    std::string ReadNameTableString(uint32_t offset);
    void ReadPEVersion(std::map<uint32_t, std::string>& strings);
    uint64_t FindResourceEntry(uint64_t directory, uint32_t id, EMatch mode);
    void ReadNEVersion(std::map<uint32_t, std::string>& strings);
    void WalkVersionData(const uint8_t* data, size_t size, EForm form, std::map<uint32_t, std::string>& strings);
    uint32_t ReadWideString(size_t start, uint32_t maxChars, std::string& out);
    uint32_t ReadNarrowString(size_t start, uint32_t maxChars, std::string& out);

    bool HeaderU16(uint32_t offset, uint16_t& value) const;
    bool HeaderU32(uint32_t offset, uint32_t& value) const;
    uint64_t FileSize() const;

    CQSEDirSearchBasic* m_pSearch;
    uint32_t m_HeaderBytes = 0;
    uint8_t m_Head[kHeadBytes] = {};
    uint8_t m_HeaderCopy[kHeaderCopyBytes] = {};
    const uint8_t* m_pHeader = m_Head;
    uint32_t m_HeaderOffset = 0;
    std::string m_ModuleName;
    std::string m_Description;
    // The version data being walked.
    const uint8_t* m_pData = nullptr;
    size_t m_DataEnd = 0;
    uint64_t m_SectionOffset = 0;
    uint64_t m_SectionEnd = 0;
    uint32_t m_SectionSize = 0;
};
