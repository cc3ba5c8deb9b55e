// Compression of one container chunk; the container picks one by the id in
// its header through a factory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class CQSEGenericCompressor {
public:
    virtual ~CQSEGenericCompressor() = default;
    // Returns the compressed length, 0 on failure (also when it does not fit).
    virtual size_t Compress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                            size_t destinationCapacity) = 0;
    // Returns the produced length, 0 on failure.
    virtual size_t Decompress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                              size_t destinationCapacity) = 0;
};

// Maps a compressor id to a compressor; null for an id it does not know.
using QSECompressorFactory = std::unique_ptr<CQSEGenericCompressor> (*)(uint8_t compressorId);
