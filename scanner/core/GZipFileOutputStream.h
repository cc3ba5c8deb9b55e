// Writes a gzip file whose header names the file inside.
#pragma once
#include <string>

#include <wx/zstream.h>
#include <zlib.h>

class CGZipFileOutputStream : public wxZlibOutputStream {
public:
    // headerFileName empty: zlib's default header without a name.
    CGZipFileOutputStream(const std::string& path, const std::string& headerFileName);
    // Finishes the deflate data and the gzip trailer, then closes the file.
    ~CGZipFileOutputStream() override;

private:
    std::string m_HeaderFileName;
    gz_header m_Header;
};
