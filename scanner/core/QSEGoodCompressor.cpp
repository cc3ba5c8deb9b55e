#include "core/QSEGoodCompressor.h"

CQSEGoodCompressor::~CQSEGoodCompressor() {
    if (m_DeflateReady) deflateEnd(&m_Deflate);
    if (m_InflateReady) inflateEnd(&m_Inflate);
}

size_t CQSEGoodCompressor::Compress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                                    size_t destinationCapacity) {
    if (!m_DeflateReady) {
        if (deflateInit(&m_Deflate, Z_DEFAULT_COMPRESSION) != Z_OK) return 0;
        m_DeflateReady = true;
    } else if (deflateReset(&m_Deflate) != Z_OK) {
        return 0;
    }
    m_Deflate.next_in = const_cast<Bytef*>(source);
    m_Deflate.avail_in = static_cast<uInt>(sourceLength);
    m_Deflate.next_out = destination;
    m_Deflate.avail_out = static_cast<uInt>(destinationCapacity);
    // Anything short of the whole stream (it did not fit) is a failure.
    if (deflate(&m_Deflate, Z_FINISH) != Z_STREAM_END) return 0;
    return destinationCapacity - m_Deflate.avail_out;
}

size_t CQSEGoodCompressor::Decompress(const uint8_t* source, uint8_t* destination, size_t sourceLength,
                                      size_t destinationCapacity) {
    if (!m_InflateReady) {
        if (inflateInit(&m_Inflate) != Z_OK) return 0;
        m_InflateReady = true;
    } else if (inflateReset(&m_Inflate) != Z_OK) {
        return 0;
    }
    m_Inflate.next_in = const_cast<Bytef*>(source);
    m_Inflate.avail_in = static_cast<uInt>(sourceLength);
    m_Inflate.next_out = destination;
    m_Inflate.avail_out = static_cast<uInt>(destinationCapacity);
    if (inflate(&m_Inflate, Z_FINISH) != Z_STREAM_END) return 0;
    return destinationCapacity - m_Inflate.avail_out;
}

std::unique_ptr<CQSEGenericCompressor> CQSEGoodCompressor::Create(uint8_t compressorId) {
    if (compressorId == kCompressorId) return std::make_unique<CQSEGoodCompressor>();
    return nullptr;
}
