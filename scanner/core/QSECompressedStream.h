// A random-access virtual file stored compressed in a "CCFS" container file:
// 16384-byte chunks, each compressed on its own into whole 512-byte blocks,
// with a map of where each chunk lies. One chunk at a time is held in memory.
#pragma once
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/QSEFileStream.h"
#include "core/QSEGenericCompressor.h"
#include "core/QSEStream.h"

class CQSECompressedStream : public CQSEStream {
public:
    static constexpr uint32_t kChunkSize = 16384;
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kHeaderSize = 48;
    static constexpr uint32_t kEntriesPerMapBlock = 64;
    static constexpr uint32_t kMapEntrySize = 8;
    static constexpr uint32_t kBlocksPerRawChunk = kChunkSize / kBlockSize;
    // The data area holds at most this many blocks (just under 2 GB).
    static constexpr uint32_t kMaxBlocks = 2147483647u / kBlockSize;
    // The virtual file's size is a 32-bit field.
    static constexpr int64_t kMaxLogicalSize = 0xFFFFFFFF;

    // A mode with "w" creates a new container; any other opens an existing one.
    // factory null: the zlib compressor for id 1.
    CQSECompressedStream(const std::string& fileName, const std::string& mode, int64_t baseOffset = 0,
                         QSECompressorFactory factory = nullptr);
    ~CQSECompressedStream() override;

    int64_t Tell() override;
    int64_t GetLength() override;
    // Positions outside 0..4 GB - 1 cannot be stored and give error 5006.
    int32_t Seek(int64_t position) override;
    // Writes the cached chunk and, when anything changed, the map and the header.
    int32_t Flush() override;
    // Also clears an error left in the container file's stream.
    void ResetError() override;
    int32_t Read(void* buffer, size_t n) override;
    int32_t Write(const void* buffer, size_t n) override;

    FILE* GetFilePointer() const;

private:
    struct MapEntry {
        uint32_t firstBlock = 0;
        uint16_t storedLength = 0;  // 0: chunk not stored
        uint16_t crc = 0;
    };
    using MapBlock = std::array<MapEntry, kEntriesPerMapBlock>;
    struct Extent {
        uint32_t first;
        uint32_t count;
    };

    void CreateNew();
    void OpenExisting();
    bool ReadMap(int64_t fileLength);
    bool BuildFreeList();

    MapEntry* FindMapEntry(uint32_t chunkIndex, bool grow);
    bool WriteOutChunk();
    bool LoadChunkAt(int64_t position);
    bool LoadStoredChunk(const MapEntry& entry);
    bool WriteMapAndHeader();
    void EncodeHeader(uint8_t* header) const;
    uint32_t ComputeContentId() const;
    bool TakeFileError();

    bool AllocateBlocks(uint32_t count, uint32_t* first);
    bool MarkUsed(uint32_t first, uint32_t count);
    void FreeBlocks(uint32_t first, uint32_t count);

    // header fields
    uint8_t m_CompressorId = 0;
    uint32_t m_MapBlockCount = 0;
    uint32_t m_MapOffset = 0;
    uint32_t m_LogicalSize = 0;
    uint16_t m_MapCrc = 0;
    uint32_t m_ContentId = 0;

    std::vector<MapBlock> m_Map;
    std::vector<Extent> m_FreeList;  // sorted by first block, not overlapping

    std::vector<uint8_t> m_Chunk;
    std::vector<uint8_t> m_Compressed;
    int64_t m_CacheStart = 0;
    bool m_CacheValid = false;
    bool m_Dirty = false;

    std::unique_ptr<CQSEGenericCompressor> m_Compressor;
    int64_t m_Position = 0;
    int64_t m_BaseOffset;
    int64_t m_DataStart;
    bool m_Modified = false;
    bool m_Readable = false;
    bool m_Writable = false;
    std::unique_ptr<CQSEFileStream> m_File;
};
