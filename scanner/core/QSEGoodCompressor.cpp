/*
 * Adapts zlib's one-call compress and uncompress to the compressor interface. produced starts as
 * the buffer capacity and zlib replaces it with the length written; any zlib failure, including
 * output that does not fit, returns 0.
 */
#include "core/QSEGoodCompressor.h"

#include <zlib.h>

size_t CQSEGoodCompressor::Compress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                                    size_t destinationCapacity) {
    uLongf produced = static_cast<uLongf>(destinationCapacity);
    if (compress(destination, &produced, source, static_cast<uLong>(sourceLength)) != Z_OK) return 0;
    return produced;
}

size_t CQSEGoodCompressor::Decompress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                                      size_t destinationCapacity) {
    uLongf produced = static_cast<uLongf>(destinationCapacity);
    if (uncompress(destination, &produced, source, static_cast<uLong>(sourceLength)) != Z_OK) return 0;
    return produced;
}

std::unique_ptr<CQSEGenericCompressor> CQSEGoodCompressor::Create(uint8_t compressorId) {
    if (compressorId == kCompressorId) return std::make_unique<CQSEGoodCompressor>();
    return nullptr;
}
