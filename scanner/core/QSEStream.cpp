/*
 * Byte-level helpers shared by every CQSEStream: little-endian integers, length-prefixed strings,
 * zero fill, skipping and copying, all built on the virtual Read and Write of the concrete stream.
 * Each loop stops once m_Error is non-zero, so a failing stream ends the work early and the caller
 * checks the code once afterwards.
 */
#include "core/QSEStream.h"

#include <algorithm>

namespace {
// Size of the stack buffer that Skip and CopyFrom move data through; for example, Skip(2500) reads
// 1024, then 1024, then 452 bytes.
constexpr size_t kPiece = 1024;
}

CQSEStream::~CQSEStream() = default;

void CQSEStream::ResetError() { m_Error = 0; }

std::string CQSEStream::GetName() const { return std::string(); }

uint16_t CQSEStream::ReadUInt16() { return static_cast<uint16_t>(ReadLittleEndian(*this, 2)); }

uint32_t CQSEStream::ReadUInt32() { return ReadLittleEndian(*this, 4); }

void CQSEStream::WriteUInt16(uint16_t value) { WriteLittleEndian(*this, 2, value); }

std::string CQSEStream::ReadShortString() {
    uint8_t length = 0;
    Read(&length, 1);
    std::string text(length, '\0');
    // A zero length gives an empty string without a second Read.
    if (length > 0) Read(text.data(), length);
    return text;
}

void CQSEStream::WriteShortString(const std::string& text) {
    // A 300-byte text is written as length 255 plus its first 255 bytes, so ReadShortString gives
    // back only that prefix.
    const uint8_t length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
    Write(&length, 1);
    if (length > 0) Write(text.data(), length);
}

void CQSEStream::WriteZeros(size_t n) {
    const uint8_t zero = 0;
    for (size_t i = 0; i < n && m_Error == 0; ++i) Write(&zero, 1);
}

void CQSEStream::Skip(size_t n) {
    uint8_t buffer[kPiece];
    while (n > 0 && m_Error == 0) {
        const size_t piece = std::min(n, kPiece);
        Read(buffer, piece);
        n -= piece;
    }
}

void CQSEStream::CopyFrom(CQSEStream& source, size_t n) {
    uint8_t buffer[kPiece];
    while (n > 0 && m_Error == 0 && source.m_Error == 0) {
        const size_t piece = std::min(n, kPiece);
        source.Read(buffer, piece);
        // The source's code is tested after its read, so bytes from a failed read are never
        // written here.
        if (source.m_Error != 0) break;
        Write(buffer, piece);
        n -= piece;
    }
}

uint32_t ReadLittleEndian(CQSEStream& stream, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t byte = 0;
        stream.Read(&byte, 1);
        // For n above 4 the extra bytes are still consumed, which keeps the stream position right,
        // but they are not added; the test also keeps the shift below 32 bits.
        if (i < 4) value |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return value;
}

void WriteLittleEndian(CQSEStream& stream, int n, uint32_t value) {
    for (int i = 0; i < n; ++i) {
        const uint8_t byte = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
        stream.Write(&byte, 1);
    }
}
