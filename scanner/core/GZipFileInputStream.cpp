#include "core/GZipFileInputStream.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include <wx/log.h>

#include "core/OSUtils.h"
#include "core/ScanLogger.h"

namespace {

// The files whose damage was reported. The walk opens one gzip file several
// times (to identify what it holds, to verify that, to list it), each time
// through a new stream; the file is reported once. Bounded: past the limit
// the oldest paths are forgotten.
class CDamagedFiles {
public:
    // True the first time a path is named.
    bool FirstReport(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Paths.insert(path).second) return false;
        m_Order.push_back(path);
        if (m_Order.size() > kMaxPaths) {
            m_Paths.erase(m_Order.front());
            m_Order.pop_front();
        }
        return true;
    }

private:
    static constexpr size_t kMaxPaths = 4096;
    std::mutex m_Mutex;
    std::set<std::string> m_Paths;
    std::deque<std::string> m_Order;
};

CDamagedFiles& DamagedFiles() {
    static CDamagedFiles files;
    return files;
}

}  // namespace

CGZipFileInputStream::CGZipFileInputStream(const std::string& path)
    : m_Path(path), m_File(wxString(OSFileApiPath(path))), m_FileOpened(m_File.IsOk()) {
    m_Zlib = std::make_unique<wxZlibInputStream>(m_File, wxZLIB_AUTO);
    if (!m_FileOpened) m_lasterror = wxSTREAM_READ_ERROR;
}

CGZipFileInputStream::~CGZipFileInputStream() {
    m_Zlib.reset();  // before the file stream it reads from
}

// The zlib stream alone would not know that the file failed to open.
bool CGZipFileInputStream::IsOk() const { return m_FileOpened && m_Zlib && m_Zlib->IsOk(); }

size_t CGZipFileInputStream::OnSysRead(void* buffer, size_t size) {
    if (!m_Zlib) return 0;
    {
        wxLogNull quiet;
        m_Zlib->Read(buffer, size);
    }
    m_lasterror = m_Zlib->GetLastError();
    NoteDamage();
    return m_Zlib->LastRead();
}

void CGZipFileInputStream::NoteDamage() {
    if (m_lasterror != wxSTREAM_READ_ERROR || m_DamageReported) return;
    m_DamageReported = true;
    if (!DamagedFiles().FirstReport(m_Path)) return;
    LogWarning("%s: %s: damaged compressed data; read up to there", "CGZipFileInputStream", m_Path.c_str());
}

wxFileOffset CGZipFileInputStream::OnSysTell() const { return m_Zlib ? m_Zlib->TellI() : wxInvalidOffset; }

void CGZipFileInputStream::Restart() {
    m_Zlib.reset();
    m_File.SeekI(0);
    m_Zlib = std::make_unique<wxZlibInputStream>(m_File, wxZLIB_AUTO);
}

wxFileOffset CGZipFileInputStream::OnSysSeek(wxFileOffset offset, wxSeekMode mode) {
    if (mode == wxFromEnd || !m_FileOpened || !m_Zlib) return wxInvalidOffset;
    wxFileOffset current = m_Zlib->TellI();
    const wxFileOffset target = mode == wxFromCurrent ? current + offset : offset;
    if (target < 0 || current < 0) return wxInvalidOffset;
    if (target < current) {
        Restart();
        current = 0;
    }
    char scratch[1024];
    wxLogNull quiet;
    while (current < target && m_Zlib->IsOk()) {
        const size_t piece = static_cast<size_t>(std::min<wxFileOffset>(target - current, sizeof(scratch)));
        m_Zlib->Read(scratch, piece);
        if (m_Zlib->LastRead() == 0) break;  // the end of the data: never loop on it
        current += static_cast<wxFileOffset>(m_Zlib->LastRead());
    }
    m_lasterror = m_Zlib->GetLastError();
    NoteDamage();
    if (!m_Zlib->IsOk() || current != target) return wxInvalidOffset;
    return target;
}
