/*
 * Builds a delta scan file from two gzip-compressed scan XMLs. Write opens both through gzip
 * readers, reserves the header and runs CompressWithReference, with ReadInput as the source for
 * both XMLs and WriteOutput as its sink. ReadInput counts the bytes and keeps a running CRC-32 for
 * each scan in an Input. WriteOutput gathers the output into 16384-byte blocks that WriteBlock
 * frames with a CRC-16 and a length. Afterwards the last partial block is written, the rest of the
 * previous scan is read only to finish its CRC-32, the header is rewritten complete, and each
 * Input is checked against its gzip trailer.
 */
#include "app/delivery/DeltaScanWriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "app/delivery/DeltaCompressor.h"
#include "core/Crc16.h"
#include "core/GZipFileInputStream.h"
#include "core/QSEFileStream.h"
#include "core/ScanLogger.h"

namespace {

// The format's texts; the writer uses 0-3, 7 and 8, the rest belong to a
// reader of delta files.
const char* const kDeltaTexts[] = {
    "Cannot open XSF file %s for processing",
    "Cannot create XSF file %s",
    "Unsupported file extension %s. Must be .xsf",
    "Error creating delta scan file. Error code %d",
    "The file %s is not a valid delta scan file",
    "Unsupported version %d of the delta scan file %s",
    "The delta scan file %s has a corrupt header",
    "Error reading file %s. Error code %d",
    "Error writing file %s. Error code %d",
    "Invalid CRC of file %s. Calculated: %8.8X, expected: %8.8X",
    "The data size found in the file %s is incorrect. Expected size: %d, Actual: %d",
    "Corrupt delta scan file %s. CRC of the data does not match",
    "The file %s is not a valid .xsf file",
    "Cannot retrieve the uncompressed size of %s",
};
// Indices into kDeltaTexts; SetError chooses the printf arguments by index, so an index whose text
// takes other placeholders needs its own case there.
enum {
    kTextCannotOpen = 0,
    kTextCannotCreate = 1,
    kTextBadExtension = 2,
    kTextCompressor = 3,
    kTextReadError = 7,
    kTextWriteError = 8,
};

constexpr uint8_t kFormatMajor = 1;
constexpr uint8_t kFormatMinor = 1;

// Case-sensitive suffix test: "scan.XSF" fails, and a path shorter than four characters fails
// without any compare.
bool EndsWithXsf(const std::string& path) {
    static const std::string ext = ".xsf";
    return path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
}

// Little-endian: 0x12345678 is stored as 78 56 34 12, the order GetLE32 reads back and the order
// of the gzip trailer.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The last 8 bytes of a file of at least 17 bytes; optionally its first 3.
bool ReadTrailer(const std::string& path, uint8_t trailer[8], uint8_t* magic) {
    CQSEFileStream file(path, "rb");
    const int64_t length = file.GetLength();
    // The length is checked before any read, so a missing or short file gives false with the
    // buffers untouched; magic is read from offset 0 before the seek to the trailer.
    if (!file.IsGood() || length < 17) return false;
    if (magic) file.Read(magic, 3);
    file.Seek(length - 8);
    file.Read(trailer, 8);
    return file.IsGood();
}

}  // namespace

// Both outputs are zeroed first, so every false return leaves them 0. The magic must be the gzip
// ID bytes 1F 8B and method 8 (deflate); the trailer then holds the CRC-32 and the size modulo
// 2^32.
bool ReadGzipScanId(const std::string& path, uint32_t& crc32, uint32_t& size) {
    crc32 = 0;
    size = 0;
    uint8_t trailer[8], magic[3];
    if (!ReadTrailer(path, trailer, magic)) return false;
    if (magic[0] != 0x1F || magic[1] != 0x8B || magic[2] != 0x08) return false;
    crc32 = GetLE32(trailer);
    size = GetLE32(trailer + 4);
    return true;
}

// No magic check here, and 0 is both a failure and a real size of 0.
uint32_t ReadGzipUncompressedSize(const std::string& path) {
    uint8_t trailer[8];
    return ReadTrailer(path, trailer, nullptr) ? GetLE32(trailer + 4) : 0;
}

CDeltaScanWriter::CDeltaScanWriter(const std::string& oldScanPath, const std::string& newScanPath,
                                   const std::string& deltaPath)
    : m_OldPath(oldScanPath), m_NewPath(newScanPath), m_DeltaPath(deltaPath) {
    // Only the first bad path is reported, and the delta path is not checked; Write returns false
    // at once while the text is set.
    if (!EndsWithXsf(m_OldPath)) SetError(kTextBadExtension, m_OldPath);
    else if (!EndsWithXsf(m_NewPath)) SetError(kTextBadExtension, m_NewPath);
}

// The readers go before the delta stream; each closes its file.
CDeltaScanWriter::~CDeltaScanWriter() {
    m_OldReader.reset();
    m_NewReader.reset();
    m_Delta.reset();
}

// The text is cut to fit the 1024-byte buffer. The compressor text takes only the code, the read
// and write texts take the path and then the code, and every other text takes only the path.
void CDeltaScanWriter::SetError(int textIndex, const std::string& path, int32_t code) {
    char text[1024];
    const char* format = kDeltaTexts[textIndex];
    switch (textIndex) {
        case kTextCompressor:
            std::snprintf(text, sizeof(text), format, static_cast<int>(code));
            break;
        case kTextReadError:
        case kTextWriteError:
            std::snprintf(text, sizeof(text), format, path.c_str(), static_cast<int>(code));
            break;
        default:
            std::snprintf(text, sizeof(text), format, path.c_str());
            break;
    }
    m_ErrorText = text;
}

void CDeltaScanWriter::WriteHeader(uint32_t oldCrc, uint32_t newCrc, uint32_t oldSize, uint32_t newSize,
                                   bool complete) {
    // Zero-filled, so the header CRC at 6-7 and bytes 24-47 stay 0 unless set. "CDSF" sits at 0-3,
    // the version at 4-5, the CRC-32s at 8 and 12 and the sizes at 16 and 20, all little-endian.
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, "CDSF", 4);
    header[4] = kFormatMajor;
    header[5] = kFormatMinor;
    PutLE32(header + 8, oldCrc);
    PutLE32(header + 12, newCrc);
    PutLE32(header + 16, oldSize);
    PutLE32(header + 20, newSize);
    if (complete) {
        const uint16_t crc = Crc16(header, sizeof(header));  // taken with its own field 0
        header[6] = static_cast<uint8_t>(crc);
        header[7] = static_cast<uint8_t>(crc >> 8);
    }
    // Always rewrites offset 0, so the complete header overwrites the placeholder in front of the
    // blocks.
    m_Delta->Seek(0);
    m_Delta->Write(header, sizeof(header));
}

// Gives out at most what is left of in.size, pulling from the gzip reader until enough has
// arrived: with size 40000 and 16384 already read, a request for 32768 asks for 23616. Past
// in.size it returns 0 without setting shortRead. A request it cannot fill sets shortRead and
// returns 0, and the CRC-32 advances only over complete reads.
int32_t CDeltaScanWriter::ReadInput(void* context, uint8_t* buffer, uint32_t n) {
    Input& in = *static_cast<Input*>(context);
    if (in.read >= in.size) return 0;
    const uint32_t want = std::min(n, in.size - in.read);
    uint32_t got = 0;
    while (got < want && in.reader->IsOk()) {
        in.reader->Read(buffer + got, want - got);
        const size_t last = in.reader->LastRead();
        if (last == 0) break;
        got += static_cast<uint32_t>(last);
    }
    in.read += got;
    if (got < want) {
        in.shortRead = true;
        return 0;
    }
    in.crc = static_cast<uint32_t>(crc32(in.crc, buffer, got));
    return static_cast<int32_t>(got);
}

// CRC-16 of the payload, then its length (at most 16384, so it fits in 16 bits), then the payload.
void CDeltaScanWriter::WriteBlock(Output& out) {
    out.stream->WriteUInt16(Crc16(out.block, out.count));
    out.stream->WriteUInt16(static_cast<uint16_t>(out.count));
    out.stream->Write(out.block, out.count);
    out.count = 0;
}

// With 10000 bytes held, a call with 10000 more fills the block with 6384, writes it and keeps
// 3616. A call with n = 0 writes the partial block that is left. A failed stream returns 0 instead
// of n.
int32_t CDeltaScanWriter::WriteOutput(void* context, const uint8_t* buffer, uint32_t n) {
    Output& out = *static_cast<Output*>(context);
    if (n == 0) {
        if (out.count > 0) WriteBlock(out);
    } else {
        for (uint32_t at = 0; at < n;) {
            const uint32_t piece = std::min<uint32_t>(n - at, kBlockSize - out.count);
            std::memcpy(out.block + out.count, buffer + at, piece);
            out.count += piece;
            at += piece;
            if (out.count == kBlockSize) WriteBlock(out);
        }
    }
    return out.stream->IsGood() ? static_cast<int32_t>(n) : 0;
}

// The XML must have been read in full and must be what the gzip trailer
// says it is: a scan that ends early or differs gives no delta.
bool CDeltaScanWriter::CheckInput(const Input& input, const std::string& path) {
    // EOF is accepted, since the reader may report it after the last byte.
    const wxStreamError state = input.reader->GetLastError();
    if (state != wxSTREAM_NO_ERROR && state != wxSTREAM_EOF) {
        SetError(kTextReadError, path, -1);
        return false;
    }
    // No short read, every promised byte read, a readable trailer, and its CRC-32 and size equal
    // to what ReadInput computed.
    uint32_t trailerCrc = 0, trailerSize = 0;
    if (input.shortRead || input.read != input.size || !ReadGzipScanId(path, trailerCrc, trailerSize) ||
        trailerCrc != input.crc || trailerSize != input.size) {
        LogDebug("%s: %s does not hold the XML its trailer describes (%u of %u bytes read)",
                 "CDeltaScanWriter::Write", path.c_str(), input.read, input.size);
        SetError(kTextReadError, path, -1);
        return false;
    }
    return true;
}

bool CDeltaScanWriter::Write() {
    if (!m_ErrorText.empty()) return false;
    // Sizes from the trailers bound ReadInput and go into the header.
    const uint32_t oldSize = ReadGzipUncompressedSize(m_OldPath);
    const uint32_t newSize = ReadGzipUncompressedSize(m_NewPath);

    m_OldReader = std::make_unique<CGZipFileInputStream>(m_OldPath);
    if (!m_OldReader->IsOk()) {
        SetError(kTextCannotOpen, m_OldPath);
        return false;
    }
    m_NewReader = std::make_unique<CGZipFileInputStream>(m_NewPath);
    if (!m_NewReader->IsOk()) {
        SetError(kTextCannotOpen, m_NewPath);
        return false;
    }

    // The placeholder reserves the first 48 bytes for the blocks to follow. The one check after it
    // covers both the open and the write.
    m_Delta = std::make_unique<CQSEFileStream>(m_DeltaPath, "w+b");
    if (m_Delta->IsGood()) WriteHeader(0, 0, oldSize, newSize, false);
    if (!m_Delta->IsGood()) {
        SetError(kTextCannotCreate, m_DeltaPath);
        return false;
    }

    Input oldInput{m_OldReader.get(), 0, oldSize, 0, false};
    Input newInput{m_NewReader.get(), 0, newSize, 0, false};
    // crc32 with a null buffer gives zlib's starting value.
    oldInput.crc = newInput.crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    auto output = std::make_unique<Output>();
    output->stream = m_Delta.get();
    const int32_t rc =
        CompressWithReference(ReadInput, &oldInput, oldSize, ReadInput, &newInput, newSize, WriteOutput, output.get());
    if (rc != 0) {
        // A scan that ended early is a read error, not the compressor's.
        if (newInput.shortRead) SetError(kTextReadError, m_NewPath, -1);
        else if (oldInput.shortRead) SetError(kTextReadError, m_OldPath, -1);
        else SetError(kTextCompressor, m_DeltaPath, rc);
        return false;
    }
    // Writes the final partial block.
    WriteOutput(output.get(), nullptr, 0);

    // The compressor reads only as much of the previous scan as its window
    // needed; the header's CRC-32 is that of the whole XML.
    uint8_t scratch[16384];
    // Each call reads up to 16384 bytes, so 40000 bytes left take three calls; a short read stops
    // the loop.
    while (oldInput.read < oldInput.size && !oldInput.shortRead)
        ReadInput(&oldInput, scratch, sizeof(scratch));

    // Rewritten before the checks, so the header holds the CRC-32s even when a check then fails.
    WriteHeader(oldInput.crc, newInput.crc, oldSize, newSize, true);

    // The new scan is checked first, so its error text is the one kept.
    if (!CheckInput(newInput, m_NewPath) || !CheckInput(oldInput, m_OldPath)) return false;

    m_Delta->Flush();
    if (!m_Delta->IsGood()) {
        SetError(kTextWriteError, m_DeltaPath, m_Delta->GetError());
        return false;
    }
    return m_ErrorText.empty();
}
