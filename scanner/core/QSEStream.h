// Random-access byte streams that keep an error code instead of throwing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Error codes kept by the stream family (0 = good).
enum EQSEStreamError : int32_t {
    kQSEErrShortRead = -58,             // file: fewer bytes than asked, no C library error
    kQSEErrReadBeyondData = 5002,       // memory: read past the data written
    kQSEErrWriteBeyondCapacity = 5003,  // memory: write past the capacity
    kQSEErrContainerCorrupt = 5006,     // container: corrupt, or no room left
    kQSEErrContainerOpen = 5007,        // container: cannot be opened or is not one
    kQSEErrContainerCrc = 5008,         // container: CRC mismatch of a chunk or the map
    kQSEErrReadPastEnd = 5009,          // container: read at or past the logical end
    kQSEErrNotWritable = 5010,          // container: write to a read-only container
    kQSEErrFileOpen = 5013,             // file: opening failed
    kQSEErrSeekBeyondCapacity = 5017,   // memory: seek at or past the capacity
};

// Once the error code is non-zero the stream does no more work (reads give
// zeros) until ResetError; callers run a group of operations and test once.
// Read, Write, Seek and Flush return the error code after the operation.
class CQSEStream {
public:
    CQSEStream() = default;
    CQSEStream(const CQSEStream&) = delete;
    CQSEStream& operator=(const CQSEStream&) = delete;
    virtual ~CQSEStream();

    virtual int64_t Tell() = 0;
    // -1 when the length cannot be had or an error is pending.
    virtual int64_t GetLength() = 0;
    virtual int32_t Seek(int64_t position) = 0;
    virtual int32_t Flush() = 0;
    virtual void ResetError();
    virtual int32_t Read(void* buffer, size_t n) = 0;
    virtual int32_t Write(const void* buffer, size_t n) = 0;
    virtual std::string GetName() const;

    int32_t GetError() const { return m_Error; }
    bool IsGood() const { return m_Error == 0; }

    // Little-endian values, one byte at a time through Read/Write.
    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    void WriteUInt16(uint16_t value);
    // One length byte, then that many bytes; longer texts are cut to 255 bytes.
    std::string ReadShortString();
    void WriteShortString(const std::string& text);
    void WriteZeros(size_t n);
    // Reads and drops n bytes.
    void Skip(size_t n);
    // Copies n bytes from source; errors stay in the two streams' codes.
    void CopyFrom(CQSEStream& source, size_t n);

protected:
    int32_t m_Error = 0;
};

// n bytes (meant for 1..4), little-endian; 0 when n < 1. Bytes beyond the
// fourth are read but do not count.
uint32_t ReadLittleEndian(CQSEStream& stream, int n);
// The low n bytes of value, low byte first (zeros beyond the fourth).
void WriteLittleEndian(CQSEStream& stream, int n, uint32_t value);
