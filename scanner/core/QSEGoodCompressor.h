// zlib compression of container chunks (compressor id 1).
#pragma once
#include "core/QSEGenericCompressor.h"

class CQSEGoodCompressor : public CQSEGenericCompressor {
public:
    static constexpr uint8_t kCompressorId = 1;

    size_t Compress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                    size_t destinationCapacity) override;
    size_t Decompress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                      size_t destinationCapacity) override;

    // The default factory: id 1 gives a CQSEGoodCompressor, any other none.
    static std::unique_ptr<CQSEGenericCompressor> Create(uint8_t compressorId);
};
