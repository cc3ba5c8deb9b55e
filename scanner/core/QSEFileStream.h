// A CQSEStream over a C library FILE.
#pragma once
#include <cstdio>
#include <string>

#include "core/QSEStream.h"

class CQSEFileStream : public CQSEStream {
public:
    // mode as for fopen ("rb", "wb+"). A failed open leaves error 5013.
    CQSEFileStream(const std::string& fileName, const std::string& mode);
    ~CQSEFileStream() override;

    int64_t Tell() override;
    int64_t GetLength() override;
    int32_t Seek(int64_t position) override;
    int32_t Flush() override;
    int32_t Read(void* buffer, size_t n) override;
    int32_t Write(const void* buffer, size_t n) override;

    // The open file, or null; the stream keeps ownership.
    FILE* GetFile() const { return m_File; }

private:
    void TakeFileError();
    bool SeekFile(int64_t position, int origin);

    FILE* m_File = nullptr;
    std::string m_FileName;
    bool m_OpenedByUs = false;
};
