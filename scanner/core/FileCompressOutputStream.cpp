/*
 * Presents a CQSECompressedStream created with "wb+" as a wxOutputStream, with writes and tells
 * forwarded to the container and Close flushing it. A failed creation drops the container, so
 * later calls report failure without touching it.
 */
#include "core/FileCompressOutputStream.h"

#include <cstdio>

CFileCompressOutputStream::CFileCompressOutputStream(const std::string& fileName)
    : m_Container(std::make_unique<CQSECompressedStream>(fileName, "wb+", 0)) {
    if (m_Container->GetError() != 0) {
        m_Container.reset();
        m_lasterror = wxSTREAM_WRITE_ERROR;
    }
}

CFileCompressOutputStream::~CFileCompressOutputStream() = default;

bool CFileCompressOutputStream::IsOk() const { return m_Container && m_Container->GetError() == 0; }

bool CFileCompressOutputStream::Close() {
    if (!IsOk()) return false;
    // Close returns the container's own error state after the flush attempt.
    if (m_Container->Flush() != 0) m_lasterror = wxSTREAM_WRITE_ERROR;
    return IsOk();
}

int CFileCompressOutputStream::GetFileDescriptor() const {
    // There is no descriptor when the container was dropped or exposes no C file.
    FILE* file = m_Container ? m_Container->GetFilePointer() : nullptr;
    if (!file) return -1;
#ifdef _WIN32
    return _fileno(file);
#else
    return fileno(file);
#endif
}

size_t CFileCompressOutputStream::OnSysWrite(const void* buffer, size_t size) {
    if (!IsOk()) return 0;
    // As for reading, the count is the position change, not the requested size.
    const int64_t before = m_Container->Tell();
    m_Container->Write(buffer, size);
    if (m_Container->GetError() != 0) {
        m_lasterror = wxSTREAM_WRITE_ERROR;
        return 0;
    }
    return static_cast<size_t>(m_Container->Tell() - before);
}

wxFileOffset CFileCompressOutputStream::OnSysTell() const {
    return IsOk() ? static_cast<wxFileOffset>(m_Container->Tell()) : wxInvalidOffset;
}
