// Lists one directory of the local file system.
#pragma once
#include "swscan/QSEDirSearchBasic.h"
#include "core/win/DosFindRecord.h"

class CQSEDirSearchDOS : public CQSEDirSearchBasic {
public:
    // pattern: a directory path with "*" appended.
    CQSEDirSearchDOS(const std::string& pattern, const CffAttribFlags& accepted);
    ~CQSEDirSearchDOS() override;

    int32_t FindFirst() override;
    int32_t FindNext() override;
    void GetAttributes(CffAttribFlags& attributes) override;
    bool HasAttribute(int32_t bit) override;
    void GetModified(int64_t& time) override;
    void GetAccessed(int64_t& time) override;
    void GetCreated(int64_t& time) override;
    int32_t RestoreFileTimes() override;
    int32_t GetSize(uint64_t& size) override;
    std::string GetName() override;
    std::string GetLinkTarget() override;
    std::string GetFullName() override;
    std::string GetLongName() override;
    void NormalisePath() override;
    int32_t OpenFile(const std::string& name) override;
    bool VGenerateUnPrelinkedFile() override;
    void VDeleteUnPrelinkedFile() override;

    // "Preserve Last Access Date" of the loaded configuration.
    static void SetPreserveLastAccess(bool on) { s_PreserveLastAccess = on; }

private:
    void UpdateCurrent();

    static bool s_PreserveLastAccess;

    CDosFindRecord m_Find;
    std::string m_Pattern;
    uint32_t m_AcceptedMask;
    bool m_Finding = false;
    std::string m_CurrentName;
};

// A started search of a local directory, or an error (5015 for archives).
int32_t CreateDirSearch(const std::string& pattern, const CffAttribFlags& accepted, uint32_t arcType,
                        CQSEDirSearchBasic** search);
