/*
 * Presents a virtual file of up to 4 GB - 1 bytes as a stream. It stores that file in a container
 * made of a 48-byte header at the base offset, followed by a data area of 512-byte blocks. Each
 * 16384-byte chunk is compressed on its own into a run of whole blocks. A map of 8-byte entries,
 * 64 per map block and itself kept in the data area, records each chunk's first block, stored
 * length and CRC. Reads and writes go through one cached chunk, and WriteOutChunk finds blocks
 * through a sorted free-extent list that is rebuilt from the map on open. Flush, also run by the
 * destructor, writes the cached chunk, then the map, then the header that points to it.
 */
#include "core/QSECompressedStream.h"

#include <algorithm>
#include <cstring>

#include "core/Crc16.h"
#include "core/QSEGoodCompressor.h"

namespace {

// Output room for one compressed chunk: 16384 + 512 = 16896 bytes, so a compressor result slightly
// larger than a chunk still fits and is then replaced by the raw chunk.
constexpr uint32_t kCompressedCapacity = CQSECompressedStream::kChunkSize + CQSECompressedStream::kBlockSize;
// 32 blocks, the size of a raw chunk; AllocateBlocks counts free extents up to this size, or up to
// the request if that is larger, as exact fits.
constexpr uint32_t kMaxExactFit = CQSECompressedStream::kBlocksPerRawChunk;

// Header and map fields are little-endian, written and read byte by byte whatever the host byte
// order.
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Whole blocks needed for a byte count, rounded up: 1000 bytes give (1000 + 511) / 512 = 2, and 0
// gives 0.
uint32_t BlocksFor(uint32_t bytes) {
    return (bytes + CQSECompressedStream::kBlockSize - 1) / CQSECompressedStream::kBlockSize;
}

}  // namespace

CQSECompressedStream::CQSECompressedStream(const std::string& fileName, const std::string& mode, int64_t baseOffset,
                                           QSECompressorFactory factory)
    : m_BaseOffset(baseOffset), m_DataStart(baseOffset + kHeaderSize) {
    if (baseOffset < 0) {
        m_Error = kQSEErrContainerOpen;
        return;
    }
    m_File = std::make_unique<CQSEFileStream>(fileName, mode);
    if (m_File->GetError() != 0) {
        m_Error = m_File->GetError();
        m_File.reset();
        return;
    }
    // 'w' creates, '+' adds the other direction and 'a' allows writing, so a container opened with
    // "wb" alone is write-only and Read fails with kQSEErrReadPastEnd.
    const bool create = mode.find('w') != std::string::npos;
    const bool update = mode.find('+') != std::string::npos;
    m_Readable = mode.find('r') != std::string::npos || update;
    m_Writable = create || update || mode.find('a') != std::string::npos;

    // The whole data area starts free, and BuildFreeList then carves out the blocks an existing
    // map uses, so this must come before OpenExisting.
    m_FreeList.push_back({0, kMaxBlocks});
    if (create)
        CreateNew();
    else
        OpenExisting();
    if (m_Error != 0) return;

    // The compressor is picked only after the header is read, by its compressor id; an id the
    // factory does not know leaves the container unopened.
    m_Compressor = factory ? factory(m_CompressorId) : CQSEGoodCompressor::Create(m_CompressorId);
    if (!m_Compressor) {
        m_Error = kQSEErrContainerOpen;
        return;
    }
    m_Chunk.assign(kChunkSize, 0);
    m_Compressed.assign(kCompressedCapacity, 0);
}

// Closing goes through Flush, so pending chunk, map and header writes happen here.
CQSECompressedStream::~CQSECompressedStream() { Flush(); }

void CQSECompressedStream::CreateNew() {
    m_CompressorId = CQSEGoodCompressor::kCompressorId;
    // Closing writes a header and an empty map even when nothing was written.
    m_Modified = true;
}

void CQSECompressedStream::OpenExisting() {
    // Everything in the file is untrusted: check it before using it.
    const int64_t fileLength = m_File->GetLength();
    // Header layout: magic at 0, compressor id at 4, chunk and block sizes at 8 and 12, map block
    // count at 16, map byte offset from the data start at 20, logical size at 24, header CRC at
    // 28, map CRC at 30, content id at 32.
    uint8_t header[kHeaderSize] = {};
    m_File->Seek(m_BaseOffset);
    m_File->Read(header, kHeaderSize);
    if (fileLength < 0 || m_File->GetError() != 0 || memcmp(header, "CCFS", 4) != 0) {
        m_Error = kQSEErrContainerOpen;
        return;
    }
    // The header CRC is computed with its own field zeroed, as EncodeHeader does, so the field is
    // cleared before checking.
    const uint16_t headerCrc = GetU16(header + 28);
    PutU16(header + 28, 0);
    if (Crc16(header, kHeaderSize) != headerCrc) {
        m_Error = kQSEErrContainerOpen;
        return;
    }
    m_CompressorId = header[4];
    m_MapBlockCount = GetU32(header + 16);
    m_MapOffset = GetU32(header + 20);
    m_LogicalSize = GetU32(header + 24);
    m_MapCrc = GetU16(header + 30);
    m_ContentId = GetU32(header + 32);
    // ReadMap and BuildFreeList record failures in m_Error, which the constructor checks after
    // this returns.
    if (!ReadMap(fileLength)) return;
    BuildFreeList();
}

bool CQSECompressedStream::ReadMap(int64_t fileLength) {
    // The map must lie inside the file; this also bounds what we allocate.
    const uint64_t mapEnd = static_cast<uint64_t>(m_DataStart) + m_MapOffset +
                            static_cast<uint64_t>(m_MapBlockCount) * kBlockSize;
    if (mapEnd > static_cast<uint64_t>(fileLength)) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    m_Map.assign(m_MapBlockCount, MapBlock{});
    // An empty map is valid, as written when no chunk was ever stored, and leaves no CRC to check.
    if (m_MapBlockCount == 0) return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(m_MapBlockCount) * kBlockSize);
    m_File->Seek(m_DataStart + m_MapOffset);
    m_File->Read(bytes.data(), bytes.size());
    if (m_File->GetError() != 0) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    if (Crc16(bytes.data(), bytes.size()) != m_MapCrc) {
        m_Error = kQSEErrContainerCrc;
        return false;
    }
    // Each 512-byte map block holds 64 entries of 8 bytes: first block (4 bytes), stored length
    // (2), CRC (2).
    for (size_t b = 0; b < m_Map.size(); ++b) {
        for (uint32_t k = 0; k < kEntriesPerMapBlock; ++k) {
            const uint8_t* p = bytes.data() + b * kBlockSize + k * kMapEntrySize;
            m_Map[b][k] = MapEntry{GetU32(p), GetU16(p + 4), GetU16(p + 6)};
        }
    }
    return true;
}

// Rebuilds free space from the map. Every stored chunk and the map's own blocks must each lie
// wholly inside a still-free extent, so overlapping runs, or a run beyond the data area, make the
// container corrupt.
bool CQSECompressedStream::BuildFreeList() {
    for (const MapBlock& block : m_Map) {
        for (const MapEntry& entry : block) {
            if (entry.storedLength == 0) continue;
            if (!MarkUsed(entry.firstBlock, BlocksFor(entry.storedLength))) {
                m_Error = kQSEErrContainerCorrupt;
                return false;
            }
        }
    }
    // The map offset is in bytes from the data start; dividing by 512 gives its first block.
    if (m_MapBlockCount > 0 && !MarkUsed(m_MapOffset / kBlockSize, m_MapBlockCount)) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    return true;
}

// ---- free extents ----

bool CQSECompressedStream::AllocateBlocks(uint32_t count, uint32_t* first) {
    if (count == 0) return false;
    // An exact fit of up to one raw chunk is preferred (smallest first, then
    // block order); else the first extent larger than that.
    const uint32_t limit = std::max(count, kMaxExactFit) + 1;
    const Extent* exact = nullptr;
    const Extent* large = nullptr;
    for (const Extent& extent : m_FreeList) {
        if (extent.count >= count && extent.count < limit) {
            if (!exact || extent.count < exact->count) exact = &extent;
        } else if (extent.count >= limit && !large) {
            large = &extent;
        }
    }
    const Extent* chosen = exact ? exact : large;
    if (!chosen) return false;
    *first = chosen->first;
    // The run is taken from the chosen extent's start, so the remainder stays free after it.
    return MarkUsed(chosen->first, count);
}

// Removes blocks first to first + count - 1 from the free list. It succeeds only when the whole
// range lies inside one free extent, which also rejects blocks already in use.
bool CQSECompressedStream::MarkUsed(uint32_t first, uint32_t count) {
    const uint64_t end = static_cast<uint64_t>(first) + count;
    // Finds the last extent starting at or before first; if there is none, first is not free.
    auto it = std::upper_bound(m_FreeList.begin(), m_FreeList.end(), first,
                               [](uint32_t block, const Extent& e) { return block < e.first; });
    if (it == m_FreeList.begin()) return false;
    --it;
    const uint64_t extentEnd = static_cast<uint64_t>(it->first) + it->count;
    if (count == 0 || end > extentEnd) return false;
    // Example: free extent {10, 20} (blocks 10 to 29) and a request for blocks 15 to 19 leave
    // before 5 and after 10, splitting it into {10, 5} and {20, 10}.
    const uint32_t before = first - it->first;
    const uint32_t after = static_cast<uint32_t>(extentEnd - end);
    if (before == 0 && after == 0) {
        m_FreeList.erase(it);
    } else if (before == 0) {
        *it = Extent{static_cast<uint32_t>(end), after};
    } else if (after == 0) {
        it->count = before;
    } else {
        it->count = before;
        m_FreeList.insert(it + 1, Extent{static_cast<uint32_t>(end), after});
    }
    return true;
}

// Inserts the run in block order, then merges it with a touching following extent and then a
// touching preceding one. Example: {0, 4} and {8, 4} plus a freed {4, 4} become one {0, 12}.
void CQSECompressedStream::FreeBlocks(uint32_t first, uint32_t count) {
    if (count == 0) return;
    auto it = std::upper_bound(m_FreeList.begin(), m_FreeList.end(), first,
                               [](uint32_t block, const Extent& e) { return block < e.first; });
    it = m_FreeList.insert(it, Extent{first, count});
    auto next = it + 1;
    if (next != m_FreeList.end() && it->first + it->count == next->first) {
        it->count += next->count;
        m_FreeList.erase(next);
    }
    if (it != m_FreeList.begin()) {
        auto prev = it - 1;
        if (prev->first + prev->count == it->first) {
            prev->count += it->count;
            m_FreeList.erase(it);
        }
    }
}

// ---- chunks ----

CQSECompressedStream::MapEntry* CQSECompressedStream::FindMapEntry(uint32_t chunkIndex, bool grow) {
    // The map grows by at most one 64-entry block per call; an index further out returns null,
    // which callers treat as corruption.
    const size_t block = chunkIndex / kEntriesPerMapBlock;
    if (block == m_Map.size() && grow) m_Map.push_back(MapBlock{});
    if (block >= m_Map.size()) return nullptr;
    return &m_Map[block][chunkIndex % kEntriesPerMapBlock];
}

// Copies a container-file error into m_Error without clearing an earlier one, and returns whether
// the stream is still error-free.
bool CQSECompressedStream::TakeFileError() {
    if (m_File->GetError() != 0) m_Error = m_File->GetError();
    return m_Error == 0;
}

bool CQSECompressedStream::WriteOutChunk() {
    if (m_Error != 0) return false;
    if (!m_CacheValid || !m_Dirty) return true;

    // A chunk that fails to compress or does not shrink is stored raw as all 16384 bytes;
    // LoadStoredChunk tells the two cases apart by a stored length equal to the chunk size.
    size_t stored = m_Compressor->Compress(m_Chunk.data(), m_Compressed.data(), kChunkSize, m_Compressed.size());
    const uint8_t* bytes = m_Compressed.data();
    if (stored == 0 || stored >= kChunkSize) {
        stored = kChunkSize;
        bytes = m_Chunk.data();
    }
    MapEntry* entry = FindMapEntry(static_cast<uint32_t>(m_CacheStart / kChunkSize), true);
    if (!entry) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    // Example: 3000 stored bytes need 6 blocks and get 3072 - 3000 = 72 bytes of zero padding. A
    // chunk needing as many blocks as before is rewritten in place; otherwise its old run is freed
    // first, so the new allocation may reuse it.
    const uint32_t blocks = BlocksFor(static_cast<uint32_t>(stored));
    const uint32_t oldBlocks = BlocksFor(entry->storedLength);
    uint32_t first = entry->firstBlock;
    if (entry->storedLength > 0 && oldBlocks != blocks) FreeBlocks(entry->firstBlock, oldBlocks);
    if (entry->storedLength == 0 || oldBlocks != blocks) {
        if (!AllocateBlocks(blocks, &first)) {
            entry->storedLength = 0;  // its old blocks are free now
            m_Error = kQSEErrContainerCorrupt;
            return false;
        }
    }
    *entry = MapEntry{first, static_cast<uint16_t>(stored), Crc16(bytes, stored)};
    // The map now differs from the disk, so Flush will rewrite the map and header. A raw chunk's
    // CRC is recorded too and feeds the content id, though loading does not check it.
    m_Modified = true;

    m_File->Seek(m_DataStart + static_cast<int64_t>(first) * kBlockSize);
    m_File->Write(bytes, stored);
    const size_t padding = blocks * kBlockSize - stored;
    if (padding > 0) {
        static const uint8_t zeros[kBlockSize] = {};
        m_File->Write(zeros, padding);
    }
    // Each chunk is flushed as it is written out, and m_Dirty is cleared only after that
    // succeeded, so a failed write leaves the chunk marked dirty.
    m_File->Flush();
    if (!TakeFileError()) return false;
    m_Dirty = false;
    return true;
}

bool CQSECompressedStream::LoadStoredChunk(const MapEntry& entry) {
    const uint32_t length = entry.storedLength;
    // A stored length above the chunk size cannot come from WriteOutChunk.
    if (length > kChunkSize) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    m_File->Seek(m_DataStart + static_cast<int64_t>(entry.firstBlock) * kBlockSize);
    if (length == kChunkSize) {
        m_File->Read(m_Chunk.data(), kChunkSize);
        // A raw chunk has no CRC; a short read must not pass as zeros.
        if (m_File->GetError() != 0) m_Error = kQSEErrContainerCorrupt;
        return m_Error == 0;
    }
    m_File->Read(m_Compressed.data(), length);
    // A compressed chunk is CRC-checked before decompressing and must expand to exactly 16384
    // bytes; a shorter result counts as corrupt.
    if (Crc16(m_Compressed.data(), length) != entry.crc) {
        m_Error = kQSEErrContainerCrc;
        return false;
    }
    if (m_File->GetError() != 0 ||
        m_Compressor->Decompress(m_Compressed.data(), m_Chunk.data(), length, kChunkSize) != kChunkSize) {
        m_Error = kQSEErrContainerCorrupt;
        return false;
    }
    return true;
}

bool CQSECompressedStream::LoadChunkAt(int64_t position) {
    // A position inside the cached chunk needs no I/O.
    if (m_CacheValid && position >= m_CacheStart && position < m_CacheStart + kChunkSize) return true;
    // The cached chunk is written out before the buffer is reused; otherwise its changes would be
    // lost.
    if (!WriteOutChunk()) return false;
    // Example: position 40000 gives 40000 - 7232 = 32768, the start of chunk 2.
    m_CacheStart = position - position % kChunkSize;
    m_CacheValid = true;
    m_Dirty = false;
    // Chunks at or beyond the logical size were never stored and start as zeros, while Write's gap
    // filling gives every chunk below it a map entry.
    if (m_CacheStart >= m_LogicalSize) {
        std::fill(m_Chunk.begin(), m_Chunk.end(), 0);
        return true;
    }
    const MapEntry* entry = FindMapEntry(static_cast<uint32_t>(m_CacheStart / kChunkSize), false);
    if (!entry) m_Error = kQSEErrContainerCorrupt;
    if (m_Error == 0) LoadStoredChunk(*entry);
    // A failed load may leave the buffer partly overwritten, so the cache is dropped and the next
    // call reloads.
    if (m_Error != 0) m_CacheValid = false;
    return m_Error == 0;
}

// ---- stream operations ----

int64_t CQSECompressedStream::Tell() { return m_Error != 0 ? -1 : m_Position; }

// Like Tell, this reports -1 while an error is pending.
int64_t CQSECompressedStream::GetLength() { return m_Error != 0 ? -1 : static_cast<int64_t>(m_LogicalSize); }

int32_t CQSECompressedStream::Seek(int64_t position) {
    if (m_Error != 0) return m_Error;
    // Only the position changes. Seeking past the logical size is allowed: a later Write
    // zero-fills the gap, while a Read there fails.
    if (position < 0 || position > kMaxLogicalSize)
        m_Error = kQSEErrContainerCorrupt;
    else
        m_Position = position;
    return m_Error;
}

void CQSECompressedStream::ResetError() {
    CQSEStream::ResetError();
    if (m_File) m_File->ResetError();
}

int32_t CQSECompressedStream::Read(void* buffer, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Reading with nothing left, or from a container not opened for reading, is an error. A read
    // that starts inside the file but runs past its end is not an error, and its missing bytes
    // come back as zeros.
    if (m_Error == 0 && n > 0 && (!m_Readable || m_Position >= m_LogicalSize)) m_Error = kQSEErrReadPastEnd;
    size_t done = 0;
    while (m_Error == 0 && done < n && m_Position < m_LogicalSize) {
        if (!LoadChunkAt(m_Position)) break;
        const size_t offset = static_cast<size_t>(m_Position - m_CacheStart);
        // Each step copies the least of what is still wanted, what is left in the chunk and what
        // is left in the file. Example: size 20000, position 19000, n 2000 gives take = min(2000,
        // 13768, 1000) = 1000, and the other 1000 bytes are zeroed.
        const size_t take = std::min({n - done, static_cast<size_t>(kChunkSize) - offset,
                                      static_cast<size_t>(m_LogicalSize - m_Position)});
        memcpy(out + done, m_Chunk.data() + offset, take);
        done += take;
        m_Position += static_cast<int64_t>(take);
    }
    // However the loop stopped, the unfilled tail of the caller's buffer is zeroed.
    if (done < n) memset(out + done, 0, n - done);
    return m_Error;
}

int32_t CQSECompressedStream::Write(const void* buffer, size_t n) {
    if (m_Error != 0) return m_Error;
    if (!m_Writable) {
        m_Error = kQSEErrNotWritable;
        return m_Error;
    }
    if (n == 0) return m_Error;
    // This is computed in 64 bits so the write's end cannot wrap; the logical size must fit its
    // 32-bit header field.
    if (static_cast<uint64_t>(m_Position) + n > static_cast<uint64_t>(kMaxLogicalSize)) {
        m_Error = kQSEErrContainerCorrupt;
        return m_Error;
    }
    if (m_Position > m_LogicalSize) {
        // Fill the gap so that every chunk below the logical size is stored.
        static const uint8_t zeros[kChunkSize] = {};
        // The recursive calls start at the logical size, so they never re-enter this branch.
        // Example: size 1000 and position 50000 write zeros of 16384, 16384 and 16232 bytes.
        const int64_t target = m_Position;
        m_Position = m_LogicalSize;
        while (m_Error == 0 && m_Position < target)
            Write(zeros, static_cast<size_t>(std::min<int64_t>(target - m_Position, kChunkSize)));
        if (m_Error != 0) return m_Error;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (!LoadChunkAt(m_Position)) break;
        // The chunk is compressed and stored only when another chunk is loaded or on Flush.
        m_Dirty = true;
        const size_t offset = static_cast<size_t>(m_Position - m_CacheStart);
        const size_t take = std::min(n - done, static_cast<size_t>(kChunkSize) - offset);
        memcpy(m_Chunk.data() + offset, in + done, take);
        done += take;
        m_Position += static_cast<int64_t>(take);
        // The limit check above keeps the position at most 0xFFFFFFFF, so it fits the 32-bit size.
        if (m_Position > m_LogicalSize) m_LogicalSize = static_cast<uint32_t>(m_Position);
    }
    return m_Error;
}

int32_t CQSECompressedStream::Flush() {
    if (m_Error != 0 || !m_File) return m_Error;
    // If the chunk write failed, its error is returned. If nothing changed, a writable file is
    // still flushed. Otherwise the map and header are rewritten.
    if (!WriteOutChunk() || !m_Modified) {
        if (m_Error == 0 && m_Writable) {
            m_File->Flush();
            TakeFileError();
        }
        return m_Error;
    }
    WriteMapAndHeader();
    return m_Error;
}

bool CQSECompressedStream::WriteMapAndHeader() {
    const uint32_t blockCount = static_cast<uint32_t>(m_Map.size());
    // While its block count is unchanged, the map is rewritten in its old blocks. When the count
    // changes, the old run is freed before a new one is allocated, so it can be reused.
    if (blockCount != m_MapBlockCount) {
        if (m_MapBlockCount > 0) FreeBlocks(m_MapOffset / kBlockSize, m_MapBlockCount);
        m_MapOffset = 0;
        if (blockCount > 0) {
            uint32_t first = 0;
            if (!AllocateBlocks(blockCount, &first)) {
                m_MapBlockCount = 0;
                m_Error = kQSEErrContainerCorrupt;
                return false;
            }
            // The offset is stored in bytes from the data start, as ReadMap and BuildFreeList
            // expect.
            m_MapOffset = first * kBlockSize;
        }
        m_MapBlockCount = blockCount;
    }

    // Example: 100 chunks need 2 map blocks, 1024 bytes, and the unused entries are written as
    // zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(blockCount) * kBlockSize);
    for (size_t b = 0; b < m_Map.size(); ++b) {
        for (uint32_t k = 0; k < kEntriesPerMapBlock; ++k) {
            uint8_t* p = bytes.data() + b * kBlockSize + k * kMapEntrySize;
            const MapEntry& entry = m_Map[b][k];
            PutU32(p, entry.firstBlock);
            PutU16(p + 4, entry.storedLength);
            PutU16(p + 6, entry.crc);
        }
    }
    m_MapCrc = Crc16(bytes.data(), bytes.size());
    if (!bytes.empty()) {
        m_File->Seek(m_DataStart + m_MapOffset);
        m_File->Write(bytes.data(), bytes.size());
    }

    // The header goes last, after the map it points to, and carries a content id recomputed from
    // the map entries' CRCs.
    m_ContentId = ComputeContentId();
    uint8_t header[kHeaderSize];
    EncodeHeader(header);
    m_File->Seek(m_BaseOffset);
    m_File->Write(header, kHeaderSize);
    m_File->Flush();
    if (!TakeFileError()) return false;
    m_Modified = false;
    return true;
}

void CQSECompressedStream::EncodeHeader(uint8_t* header) const {
    memset(header, 0, kHeaderSize);
    memcpy(header, "CCFS", 4);
    header[4] = m_CompressorId;
    PutU32(header + 8, kChunkSize);
    PutU32(header + 12, kBlockSize);
    PutU32(header + 16, m_MapBlockCount);
    PutU32(header + 20, m_MapOffset);
    PutU32(header + 24, m_LogicalSize);
    PutU16(header + 30, m_MapCrc);
    PutU32(header + 32, m_ContentId);
    // The header CRC is taken while its own field is still zero from the memset, matching the
    // check in OpenExisting.
    PutU16(header + 28, Crc16(header, kHeaderSize));
}

uint32_t CQSECompressedStream::ComputeContentId() const {
    // Two CRC-16s run over the entries' CRCs, low byte first. One follows map order; the other
    // takes each map block's entries last to first. The forward value fills the upper 16 bits, and
    // a result of 0 becomes 1, so the stored id is never 0.
    uint16_t forward = 0;
    uint16_t backward = 0;
    for (const MapBlock& block : m_Map) {
        for (uint32_t k = 0; k < kEntriesPerMapBlock; ++k) {
            const uint8_t ahead[2] = {static_cast<uint8_t>(block[k].crc), static_cast<uint8_t>(block[k].crc >> 8)};
            forward = Crc16(ahead, 2, forward);
            const MapEntry& back = block[kEntriesPerMapBlock - 1 - k];
            const uint8_t behind[2] = {static_cast<uint8_t>(back.crc), static_cast<uint8_t>(back.crc >> 8)};
            backward = Crc16(behind, 2, backward);
        }
    }
    const uint32_t id = (static_cast<uint32_t>(forward) << 16) | backward;
    return id != 0 ? id : 1;
}

// Null when the container file failed to open.
FILE* CQSECompressedStream::GetFilePointer() const { return m_File ? m_File->GetFile() : nullptr; }
