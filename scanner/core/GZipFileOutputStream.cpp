#include "core/GZipFileOutputStream.h"

#include <cstring>
#include <ctime>

#include <wx/wfstream.h>

#include "core/OSUtils.h"

CGZipFileOutputStream::CGZipFileOutputStream(const std::string& path, const std::string& headerFileName)
    : wxZlibOutputStream(new wxFileOutputStream(wxString(OSFileApiPath(path))), -1, wxZLIB_GZIP),
      m_HeaderFileName(headerFileName) {
    memset(&m_Header, 0, sizeof(m_Header));
    // The zlib stream alone would look fine until its first flush.
    if (!GetFilterOutputStream()->IsOk()) m_lasterror = wxSTREAM_WRITE_ERROR;
    if (m_HeaderFileName.empty() || !m_deflate) return;
    m_Header.text = 1;
    m_Header.time = static_cast<uLong>(time(nullptr));
    m_Header.os = 0;
    m_Header.name = reinterpret_cast<Bytef*>(m_HeaderFileName.data());
    // zlib reads the header record when it writes the first bytes.
    if (deflateSetHeader(m_deflate, &m_Header) != Z_OK) m_lasterror = wxSTREAM_WRITE_ERROR;
}

CGZipFileOutputStream::~CGZipFileOutputStream() {
    // Here, not in the base destructor: zlib still reads m_Header then.
    Close();
}
