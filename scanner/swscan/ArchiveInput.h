// One archive file opened for listing: a file stream, or a gzip stream for an
// archive inside a gzip file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxInputStream;

class CArchiveInput {
public:
    enum ESeekMode : int32_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
    // Opens a plain archive file by path; null when it cannot be opened.
    using FileOpener = std::function<std::unique_ptr<wxInputStream>(const std::string& path)>;

    // pattern: the archive's path followed by a separator and "*".
    // length: length of the archive data, -1 when unknown.
    CArchiveInput(const std::string& pattern, bool decodeGZip, int64_t length = -1);
    ~CArchiveInput();
    CArchiveInput(const CArchiveInput&) = delete;
    CArchiveInput& operator=(const CArchiveInput&) = delete;

    // Replaces the file system for plain archives (tests list archives that
    // exist only in memory); empty: the file system.
    void SetFileOpener(FileOpener opener) { m_OpenFile = std::move(opener); }
    bool Open();
    // True when the stream is in order or at its end; the caller compares counts.
    bool ReadBlock(void* buffer, uint32_t count, uint32_t& countRead);
    // True only when all bytes were read (little-endian).
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool Seek(int64_t offset, ESeekMode mode);
    bool Tell(int64_t& position);
    bool GetLength(int64_t& length);
    // Reads single bytes up to a zero byte; at most maximum characters are kept
    // and the terminator must follow within maximum + 1 bytes. Returns the
    // number of characters, 0 when a byte could not be read or no terminator came.
    uint32_t ReadCString(std::string& text, uint32_t maximum);

    const std::string& GetPath() const { return m_Path; }
    std::string GetFileName() const;
    bool IsDecodingGZip() const { return m_DecodeGZip; }

private:
    bool StreamInOrder() const;
    void ReadGZipTrailerLength();

    std::string m_Path;
    FileOpener m_OpenFile;
    bool m_DecodeGZip;
    int64_t m_Length;
    bool ReadCached(void* buffer, uint32_t count, uint32_t& countRead);

    // A plain archive is read through a small cache: headers are small and close
    // together. The gzip stream keeps its own position.
    std::unique_ptr<wxInputStream> m_pStream;
    bool m_Cached = false;
    std::vector<uint8_t> m_Cache;
    int64_t m_CacheStart = 0;
    uint32_t m_CacheFill = 0;
    int64_t m_Position = 0;
};
