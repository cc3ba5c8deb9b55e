/*
 * Presents a read-only CQSECompressedStream as a wxInputStream, forwarding reads, seeks and tells
 * to the container and mapping its error code onto the wx stream state. When the container cannot
 * be opened it is dropped. Every later call then sees IsOk() false and returns 0 or
 * wxInvalidOffset.
 */
#include "core/FileCompressInputStream.h"

CFileCompressInputStream::CFileCompressInputStream(const std::string& fileName)
    : m_Container(std::make_unique<CQSECompressedStream>(fileName, "rb", 0)) {
    if (m_Container->GetError() != 0) {
        m_Container.reset();
        m_lasterror = wxSTREAM_READ_ERROR;
    }
}

CFileCompressInputStream::~CFileCompressInputStream() = default;

bool CFileCompressInputStream::IsOk() const { return m_Container && m_Container->GetError() == 0; }

size_t CFileCompressInputStream::OnSysRead(void* buffer, size_t size) {
    if (!IsOk()) return 0;
    // The count returned is how far the position moved, so a short read near the end reports only
    // the bytes actually delivered.
    const int64_t before = m_Container->Tell();
    m_Container->Read(buffer, size);
    if (m_Container->GetError() != 0) {
        // wx readers stop on EOF; a read that starts at the end is just that.
        m_lasterror = m_Container->GetError() == kQSEErrReadPastEnd ? wxSTREAM_EOF : wxSTREAM_READ_ERROR;
        return 0;
    }
    return static_cast<size_t>(m_Container->Tell() - before);
}

wxFileOffset CFileCompressInputStream::OnSysSeek(wxFileOffset offset, wxSeekMode mode) {
    // Seeking clears an end-of-data condition, as for any wx stream.
    if (m_Container && m_Container->GetError() == kQSEErrReadPastEnd) m_Container->ResetError();
    if (!IsOk()) return wxInvalidOffset;
    // wxFromCurrent and wxFromEnd are turned into absolute positions, and the value returned is
    // where the container ended up after Seek, not the requested target.
    switch (mode) {
        case wxFromStart:
            m_Container->Seek(offset);
            break;
        case wxFromCurrent:
            m_Container->Seek(m_Container->Tell() + offset);
            break;
        case wxFromEnd:
            m_Container->Seek(m_Container->GetLength() + offset);
            break;
    }
    return static_cast<wxFileOffset>(m_Container->Tell());
}

wxFileOffset CFileCompressInputStream::OnSysTell() const {
    return IsOk() ? static_cast<wxFileOffset>(m_Container->Tell()) : wxInvalidOffset;
}
