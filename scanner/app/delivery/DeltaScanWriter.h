// The delta scan file (".dsf"): the new scan's XML compressed against the
// previous scan's XML, behind a 48-byte "CDSF" header and cut into blocks of
// at most 16384 bytes, each guarded by a CRC-16.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CGZipFileInputStream;
class CQSEFileStream;

class CDeltaScanWriter {
public:
    static constexpr size_t kHeaderSize = 48;
    static constexpr size_t kBlockSize = 16384;

    // Both scan paths must end in ".xsf"; otherwise the error text is set and
    // Write must not be called.
    CDeltaScanWriter(const std::string& oldScanPath, const std::string& newScanPath, const std::string& deltaPath);
    ~CDeltaScanWriter();
    CDeltaScanWriter(const CDeltaScanWriter&) = delete;
    CDeltaScanWriter& operator=(const CDeltaScanWriter&) = delete;

    // True when the delta file was written and the error text stayed empty.
    bool Write();
    const std::string& GetErrorText() const { return m_ErrorText; }

private:
    // One scan's XML as the compressor reads it.
    struct Input {
        CGZipFileInputStream* reader = nullptr;
        uint32_t read = 0;
        uint32_t size = 0;
        uint32_t crc = 0;
        bool shortRead = false;  // the XML ended before the size its trailer gives
    };
    // The block writer behind the compressor.
    struct Output {
        CQSEFileStream* stream = nullptr;
        uint32_t count = 0;
        uint8_t block[kBlockSize];
    };

    static int32_t ReadInput(void* context, uint8_t* buffer, uint32_t n);
    static int32_t WriteOutput(void* context, const uint8_t* buffer, uint32_t n);
    static void WriteBlock(Output& out);
    // The first header has no CRC-32s and no header CRC; the complete one has.
    void WriteHeader(uint32_t oldCrc, uint32_t newCrc, uint32_t oldSize, uint32_t newSize, bool complete);
    bool CheckInput(const Input& input, const std::string& path);
    void SetError(int textIndex, const std::string& path, int32_t code = 0);

    std::unique_ptr<CGZipFileInputStream> m_OldReader;
    std::unique_ptr<CGZipFileInputStream> m_NewReader;
    std::unique_ptr<CQSEFileStream> m_Delta;
    std::string m_OldPath;
    std::string m_NewPath;
    std::string m_DeltaPath;
    std::string m_ErrorText;
};

// The CRC-32 and uncompressed size from the trailer of a gzip file (deflate
// method, at least 17 bytes); false with both 0 otherwise.
bool ReadGzipScanId(const std::string& path, uint32_t& crc32, uint32_t& size);
// The last 4 bytes of a file of at least 17 bytes; 0 on any failure.
uint32_t ReadGzipUncompressedSize(const std::string& path);
