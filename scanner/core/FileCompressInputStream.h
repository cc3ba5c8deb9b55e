// An existing compressed container presented as a seekable wx input stream.
#pragma once
#include <memory>
#include <string>

#include <wx/stream.h>

#include "core/QSECompressedStream.h"

class CFileCompressInputStream : public wxInputStream {
public:
    // Opens the container file; IsOk() is false when that failed.
    explicit CFileCompressInputStream(const std::string& fileName);
    ~CFileCompressInputStream() override;

    bool IsOk() const override;

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    std::unique_ptr<CQSECompressedStream> m_Container;
};
