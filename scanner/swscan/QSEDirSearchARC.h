// Lists the members of one archive file through the directory-search interface.
// Only the archive's own directory structures are read; member data is skipped.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "swscan/ArchiveInput.h"
#include "swscan/QSEDirSearchBasic.h"

class CQSEDirSearchARC : public CQSEDirSearchBasic {
public:
    // Takes ownership of the input and positions it at the first member.
    CQSEDirSearchARC(std::unique_ptr<CArchiveInput> input, uint32_t archiveType);
    ~CQSEDirSearchARC() override;

    int32_t FindFirst() override;
    int32_t FindNext() override;
    void GetAttributes(CffAttribFlags& attributes) override;
    bool HasAttribute(int32_t bit) override;
    void GetModified(int64_t& time) override;
    void GetAccessed(int64_t& time) override;
    void GetCreated(int64_t& time) override;
    int32_t GetSize(uint64_t& size) override;
    std::string GetName() override;
    std::string GetFullName() override;
    void NormalisePath() override;
    uint32_t GetSizeRatio() override;
    uint32_t GetStoredChecksum() override;
    uint32_t GetArcType() override;
    int32_t OpenFile(const std::string& name) override;
    bool VGenerateUnPrelinkedFile() override;
    void VDeleteUnPrelinkedFile() override;

    bool IsReady() const { return m_Ready; }

    // ":", "?", "*" and bytes below 32 as signed characters are not allowed.
    static bool IsValidMemberName(const std::string& name);
    // Names that would put a record outside the archive: a ".." component, a
    // drive letter or a leading separator.
    static bool IsEscapingMemberName(const std::string& name);
    // Such a name with its drive, root, "." and ".." parts taken out; empty
    // when nothing is left.
    static std::string SafeMemberName(const std::string& name);
    bool GetStoredName(std::string& name) override;
    // A DOS date-time (date high, time low) taken as local time, in ms since 1970 UTC.
    static int64_t DosDateTimeToMillis(uint32_t dosDateTime);

private:
    // Reader results besides 0 and the end code: the member was read and skipped.
    static constexpr int32_t kSkipMember = 1;

    bool PositionAtFirstHeader();
    bool FindZipCentralDirectory();
    int32_t ReadNextMember();
    int32_t FindNextArj();
    int32_t FindNextZip();
    int32_t FindNextArc();
    int32_t FindNextLHArc();
    // The folder that the extended headers of a level-1 member name, with "/"
    // between its parts; empty when none does.
    std::string ReadLhaFolder(uint16_t firstSize, uint32_t packed);
    int32_t FindNextTar();
    int32_t FindNextGZip();
    int32_t FindNextCab();
    // Takes the raw name as the current entry; false for names not listed.
    bool SetCurrentEntry();
    int32_t AcceptMember() { return SetCurrentEntry() ? 0 : kSkipMember; }
    void SetRatio(double packed, double unpacked);

    std::unique_ptr<CArchiveInput> m_pInput;
    uint16_t m_HeaderSize = 0;
    uint32_t m_ArcType;
    bool m_Ready = false;
    bool m_HasMember = false;
    std::string m_Name;
    std::string m_RawName;
    std::string m_StoredName;  // the name as stored when it had to be made safe
    uint64_t m_MemberSize = 0;
    int64_t m_Modified = -1;
    uint32_t m_StoredChecksum = 0;
    uint32_t m_SizeRatio = 0;
    uint32_t m_CabMemberIndex = 0;
    uint8_t m_HeaderArea[40] = {};
};

// Octal digits up to width characters or a zero byte; -1 on any other character.
int32_t ParseOctalField(const char* text, uint32_t width, uint64_t& value);
