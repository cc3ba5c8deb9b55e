// Reads a gzip (or zlib) file as a seekable stream; seeking backwards starts
// the decompression again from the beginning of the file. Damaged data ends
// the stream with a read error and one warning naming the file, once per
// file however many streams read it (never the framework's own error line:
// the file is what is scanned, not the scan).
#pragma once
#include <memory>
#include <string>

#include <wx/wfstream.h>
#include <wx/zstream.h>

class CGZipFileInputStream : public wxInputStream {
public:
    explicit CGZipFileInputStream(const std::string& path);
    ~CGZipFileInputStream() override;

    bool IsOk() const override;

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    // Seeking from the end is not supported (-1); past the end gives -1.
    wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    void Restart();
    void NoteDamage();

    std::string m_Path;
    bool m_DamageReported = false;
    wxFileInputStream m_File;
    bool m_FileOpened;
    std::unique_ptr<wxZlibInputStream> m_Zlib;
};
