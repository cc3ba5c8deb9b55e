// A new compressed container presented as a wx output stream.
#pragma once
#include <memory>
#include <string>

#include <wx/stream.h>

#include "core/QSECompressedStream.h"

class CFileCompressOutputStream : public wxOutputStream {
public:
    // Creates the container file; IsOk() is false when that failed.
    explicit CFileCompressOutputStream(const std::string& fileName);
    ~CFileCompressOutputStream() override;

    bool IsOk() const override;
    // Writes the last chunk, the map and the header; false when any of it failed.
    bool Close() override;
    // The container file's C descriptor, -1 when there is none.
    virtual int GetFileDescriptor() const;

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;
    wxFileOffset OnSysTell() const override;

private:
    std::unique_ptr<CQSECompressedStream> m_Container;
};
