// One listing of the software scan (a directory or an archive) with access to
// the content of its current entry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "swscan/QSEFile.h"
#include "swscan/ffAttribBits.h"

class CQSEDirSearchBasic {
public:
    static constexpr int32_t kErrNoFileOpen = 5013;
    static constexpr int32_t kErrCannotCreateSearch = 5015;
    static constexpr int32_t kErrNoMoreEntries = -57;
    static constexpr int32_t kErrPastEnd = -58;

    CQSEDirSearchBasic() = default;
    virtual ~CQSEDirSearchBasic();
    CQSEDirSearchBasic(const CQSEDirSearchBasic&) = delete;
    CQSEDirSearchBasic& operator=(const CQSEDirSearchBasic&) = delete;

    virtual int32_t FindFirst() = 0;
    virtual int32_t FindNext() = 0;
    virtual void GetAttributes(CffAttribFlags& attributes) = 0;
    virtual bool HasAttribute(int32_t bit);
    virtual void GetModified(int64_t& time) = 0;
    virtual void GetAccessed(int64_t& time);
    virtual void GetCreated(int64_t& time);
    virtual int32_t RestoreFileTimes();
    virtual int32_t GetSize(uint64_t& size);
    virtual std::string GetName() = 0;
    virtual std::string GetLinkTarget();
    virtual std::string GetFullName() = 0;
    // The current entry's long name, which tells what kind of file it is
    // where the full name is a short (8.3) stand-in: the name the file system
    // holds, in UTF-8. By default the full name.
    virtual std::string GetLongName();
    virtual void NormalisePath() = 0;
    virtual uint32_t GetSizeRatio();
    virtual uint32_t GetStoredChecksum();
    virtual uint32_t GetArcType();
    virtual int32_t OpenFile(const std::string& name);
    // The current entry's name as its container stores it, when the listed
    // name had to be made safe; false when the listed name is the stored one.
    virtual bool GetStoredName(std::string& name);
    virtual bool VGenerateUnPrelinkedFile() = 0;
    virtual void VDeleteUnPrelinkedFile() = 0;

    int32_t CloseFile();
    int32_t ReadFile(void* buffer, uint32_t count, uint32_t* countRead);
    int32_t SeekFile(uint64_t position);
    int32_t GetFilePosition(uint64_t& position);
    bool HasOpenFile() const { return m_pFile != nullptr; }
    CQSEFile* GetOpenFile() const { return m_pFile.get(); }
    // Size of the open file as listed; 5013 when none is open.
    int32_t GetOpenFileSize(uint64_t& size) const;

    void SetReadAhead(uint32_t size);
    int32_t FreeReadAhead();
    // Positioned reads; position advances by the bytes copied.
    int32_t ReadAt(uint64_t& position, void* destination, uint32_t count, uint32_t* countRead);
    int32_t ReadUInt16(uint64_t position, uint16_t& value);
    int32_t ReadUInt32(uint64_t position, uint32_t& value);

    bool IsDirectoryMember();
    std::string GetShortNameOrName();

    bool MountUnPrelinkedFile();
    bool ReMountPrelinkedFile();

protected:
    // Replaces the open file, restoring the times of the one it replaces.
    void SetOpenFile(std::unique_ptr<CQSEFile> file);
    // Closes the open file (restoring its times), then opens file as the open
    // one; a file that does not open is dropped without a time restore, as it
    // was never read. The open's result.
    int32_t OpenAsCurrent(std::unique_ptr<CQSEFile> file);
    void DeleteOpenFile();

    std::unique_ptr<CQSEFile> m_pFile;
    CffAttribFlags m_Attributes;
    uint64_t m_Size = 0;
    std::string m_ShortName;

    bool m_UnPrelinkedMounted = false;
    std::string m_UnPrelinkedPath;
    std::unique_ptr<CQSEFile> m_pUnPrelinkedFile;
    std::unique_ptr<CQSEFile> m_pSavedFile;
    uint64_t m_UnPrelinkedSize = 0;

private:
    std::unique_ptr<uint8_t[]> m_pReadAhead;
    uint64_t m_ReadAheadOffset = 0;
    uint32_t m_ReadAheadCapacity = 0;
    uint32_t m_ReadAheadFill = 0;
};
