/*
 * Lists one local directory through a CDosFindRecord. CreateDirSearch builds the search and starts
 * it with FindFirst. After that, each FindFirst or FindNext copies the record's current entry into
 * the cached name, short name, size and attributes that the getters return. OpenFile may restart
 * the record on a single named file before opening it. The accepted mask is computed once in the
 * constructor. s_PreserveLastAccess is shared by all instances and controls RestoreFileTimes.
 */
#include "swscan/win/QSEDirSearchDOS.h"

#include <cstdio>
#include <new>

#include "core/CodePage.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TempFileList.h"
#include "swscan/QSEDosFile.h"

// False until SetPreserveLastAccess turns it on, and until then RestoreFileTimes leaves the file
// times alone.
bool CQSEDirSearchDOS::s_PreserveLastAccess = false;

// The accepted flags are turned into record bits once here; scanner-only marks have no record bit
// and drop out.
CQSEDirSearchDOS::CQSEDirSearchDOS(const std::string& pattern, const CffAttribFlags& accepted)
    : m_Pattern(pattern), m_AcceptedMask(AttribFlagsToFindAttributes(accepted)) {}

CQSEDirSearchDOS::~CQSEDirSearchDOS() {
    // Close while RestoreFileTimes is still ours.
    DeleteOpenFile();
    // Close only a search that was started successfully.
    if (m_Finding) m_Find.Close();
    m_Find.ReportNamesOutsideTheCodePage("CQSEDirSearchDOS");
}

// On failure m_Finding stays false, so the destructor does not close a search that never opened.
int32_t CQSEDirSearchDOS::FindFirst() {
    int32_t rc = m_Find.FindFirst(m_Pattern, m_AcceptedMask);
    if (rc != 0) return rc;
    m_Finding = true;
    // From here on m_Pattern holds the record's directory, which OpenFile puts in front of a file
    // name.
    m_Pattern = m_Find.m_Directory;
    UpdateCurrent();
    return 0;
}

// On a nonzero code the cached entry keeps the previous file's values.
int32_t CQSEDirSearchDOS::FindNext() {
    int32_t rc = m_Find.FindNext();
    if (rc == 0) UpdateCurrent();
    return rc;
}

void CQSEDirSearchDOS::UpdateCurrent() {
    m_CurrentName = m_Find.m_Name;
    m_ShortName = m_Find.m_ShortName;
    m_Size = m_Find.m_Size;
    // Attributes are cached so that HasAttribute reads the cache rather than the record.
    GetAttributes(m_Attributes);
}

void CQSEDirSearchDOS::GetAttributes(CffAttribFlags& attributes) {
    attributes = AttribFlagsFromFindAttributes(m_Find.m_Attributes);
}

bool CQSEDirSearchDOS::HasAttribute(int32_t bit) { return m_Attributes.IsSet(bit); }
void CQSEDirSearchDOS::GetModified(int64_t& time) { time = m_Find.m_LastWrite; }
void CQSEDirSearchDOS::GetAccessed(int64_t& time) { time = m_Find.m_LastAccess; }
void CQSEDirSearchDOS::GetCreated(int64_t& time) { time = m_Find.m_Created; }

int32_t CQSEDirSearchDOS::RestoreFileTimes() {
    return s_PreserveLastAccess ? m_Find.SetFileTimes() : 0;
}

// The un-prelinked size wins only when it is mounted and nonzero; a mounted size of 0 falls back
// to the listed size.
int32_t CQSEDirSearchDOS::GetSize(uint64_t& size) {
    size = m_UnPrelinkedMounted && m_UnPrelinkedSize != 0 ? m_UnPrelinkedSize : m_Find.m_Size;
    return 0;
}

std::string CQSEDirSearchDOS::GetName() { return m_CurrentName; }
std::string CQSEDirSearchDOS::GetLinkTarget() { return m_Find.m_LinkTarget; }
std::string CQSEDirSearchDOS::GetFullName() { return m_CurrentName; }
std::string CQSEDirSearchDOS::GetLongName() { return WideToUtf8(m_Find.LongName()); }

// Reduces the cached name to its file-name part.
void CQSEDirSearchDOS::NormalisePath() {
    m_CurrentName = FileNameOf(m_CurrentName);
}

// When name differs from the current entry, the listing is restarted on that single file, with
// every attribute allowed except the record's own volume label. The earlier enumeration cannot be
// continued after that.
int32_t CQSEDirSearchDOS::OpenFile(const std::string& name) {
    if (name != m_CurrentName) {
        m_Find.Close();
        m_Finding = false;
        int32_t rc = m_Find.FindFirst(m_Pattern + name, CDosFindRecord::kAllowAll & ~CDosFindRecord::kOwnVolumeLabel);
        if (rc != 0) return rc;
        m_Finding = true;
        UpdateCurrent();
    }
    return OpenAsCurrent(std::make_unique<CQSEDosFile>(m_Pattern, m_CurrentName, m_Size, m_Attributes));
}

bool CQSEDirSearchDOS::VGenerateUnPrelinkedFile() { return false; }

// Calling it again does nothing, because the path has been cleared.
void CQSEDirSearchDOS::VDeleteUnPrelinkedFile() {
    if (!m_UnPrelinkedPath.empty()) UnregisterTempFile(m_UnPrelinkedPath, true);
    m_UnPrelinkedPath.clear();
}

// *search is null on every failure, and the caller owns it only when 0 is returned. A nonzero
// arcType is refused, because only local directories are listed here.
int32_t CreateDirSearch(const std::string& pattern, const CffAttribFlags& accepted, uint32_t arcType,
                        CQSEDirSearchBasic** search) {
    *search = nullptr;
    CScanThrottle::Pause(kThrottleDirEntry);
    if (arcType != 0) return CQSEDirSearchBasic::kErrCannotCreateSearch;
    auto* dos = new (std::nothrow) CQSEDirSearchDOS(pattern, accepted);
    if (!dos) return CQSEDirSearchBasic::kErrCannotCreateSearch;
    int32_t rc = dos->FindFirst();
    if (rc != 0) {
        // A search whose FindFirst failed is freed, and its code is passed on.
        delete dos;
        return rc;
    }
    *search = dos;
    return 0;
}
