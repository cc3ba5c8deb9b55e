// zlib compression of container chunks (compressor id 1).
#pragma once
#include <zlib.h>

#include "core/QSEGenericCompressor.h"

class CQSEGoodCompressor : public CQSEGenericCompressor {
public:
    static constexpr uint8_t kCompressorId = 1;

    CQSEGoodCompressor() = default;
    ~CQSEGoodCompressor() override;
    CQSEGoodCompressor(const CQSEGoodCompressor&) = delete;
    CQSEGoodCompressor& operator=(const CQSEGoodCompressor&) = delete;

    // The bytes of zlib's one-shot compress at the default level.
    size_t Compress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                    size_t destinationCapacity) override;
    size_t Decompress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                      size_t destinationCapacity) override;

    // The default factory: id 1 gives a CQSEGoodCompressor, any other none.
    static std::unique_ptr<CQSEGenericCompressor> Create(uint8_t compressorId);

private:
    // Kept from chunk to chunk: setting a zlib stream up costs more than
    // compressing one 16 KB chunk.
    z_stream m_Deflate{};
    z_stream m_Inflate{};
    bool m_DeflateReady = false;
    bool m_InflateReady = false;
};
