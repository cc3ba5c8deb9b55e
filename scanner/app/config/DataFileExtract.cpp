#include "core/DataFile.h"

#include <cstdio>
#include <vector>

#include <zlib.h>

#include "app/config/ParamTail.h"
#include "app/run/ScannerApp.h"
#include "core/ScanLogger.h"

namespace {

constexpr size_t kCopyChunk = 1024;
const char kMethod[] = "CDataFile::ExtractFile";

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool SeekTo(FILE* f, int64_t position) {
#ifdef _WIN32
    return _fseeki64(f, position, SEEK_SET) == 0;
#else
    return fseeko(f, position, SEEK_SET) == 0;
#endif
}

int64_t FileLength(FILE* f) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
    return _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return ftello(f);
#endif
}

bool ReadU32(FILE* f, uint32_t& value) {
    uint8_t raw[4];
    if (fread(raw, 1, sizeof raw, f) != sizeof raw) return false;
    value = Le32(raw);
    return true;
}

// Tells the application which handle is open on a temp file, so that exit
// clean-up can close it before removing the file.
void NoteTargetHandle(const std::string& target, FILE* f) {
    if (CScannerApp* app = GetScannerApp()) app->SetTempFileHandle(target, f ? fileno(f) : -1);
}

// Copies up to remaining bytes of plain content.
void CopyPlain(FILE* in, FILE* out, uint64_t& remaining) {
    std::vector<char> buffer(kCopyChunk);
    while (remaining > 0) {
        size_t got = fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) break;
        size_t want = got < remaining ? got : static_cast<size_t>(remaining);
        size_t put = fwrite(buffer.data(), 1, want, out);
        remaining -= put;
        if (put < want) break;
    }
}

// Inflates one gzip member of at most recordBytes compressed bytes; never
// reads past the record and never writes more than remaining bytes. True
// only when the member ended within the record with its checksum and length
// right and gave exactly remaining bytes: a lowered length field must not
// make a cut-off file look whole.
bool CopyGzipMember(FILE* in, uint64_t recordBytes, FILE* out, uint64_t& remaining) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    std::vector<unsigned char> input(kCopyChunk), output(kCopyChunk);
    int status = Z_OK;
    bool tooLong = false;
    while (status == Z_OK) {
        if (z.avail_in == 0) {
            size_t want = recordBytes < input.size() ? static_cast<size_t>(recordBytes) : input.size();
            size_t got = want ? fread(input.data(), 1, want, in) : 0;
            if (got == 0) break;  // the record ended inside the member
            recordBytes -= got;
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        status = inflate(&z, Z_NO_FLUSH);
        // What came before a damaged spot is written; the caller reports it.
        size_t made = output.size() - z.avail_out;
        size_t want = made < remaining ? made : static_cast<size_t>(remaining);
        tooLong = made > want;
        size_t put = fwrite(output.data(), 1, want, out);
        remaining -= put;
        if (put < want || tooLong) break;
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && !tooLong;
}

}  // namespace

int32_t CDataFile::ExtractFile(int32_t item, const std::string& target, bool gzip) const {
    CScannerApp* app = GetScannerApp();
    if (!app) return -1;
    return ExtractItem(app->m_DataFileName, app->m_ParamTail.get(), item, target, gzip);
}

int32_t CDataFile::ExtractItem(const std::string& dataFile, const CParamTail* tail, int32_t item,
                               const std::string& target, bool gzip) {
    FilePtr in(fopen(dataFile.c_str(), "rb"));
    if (!in) {
        LogDebug("%s: Failed to open scan data file %s.", kMethod, dataFile.c_str());
        return -1;
    }
    const int64_t length = FileLength(in.get());
    const uint32_t offset = tail ? tail->GetItemOffset(item) : 0;
    // An unused item, or an offset outside the file, is a corrupt trailer.
    if (offset == 0 || length < 0 || offset >= length || !SeekTo(in.get(), offset)) {
        LogError("%s: %s is corrupted (1)", kMethod, target.c_str());
        return -1;
    }
    uint32_t recordLength = 0;
    if (!ReadU32(in.get(), recordLength)) {
        LogError("%s: %s is corrupted (2)", kMethod, target.c_str());
        return -1;
    }
    uint64_t remaining = recordLength;
    if (gzip) {
        // The member's last four bytes (ISIZE) give the uncompressed length.
        const int64_t isizeAt = static_cast<int64_t>(offset) + recordLength;
        if (recordLength < 4 || isizeAt + 4 > length || !SeekTo(in.get(), isizeAt)) {
            LogError("%s: %s is corrupted (3)", kMethod, target.c_str());
            return -1;
        }
        uint32_t isize = 0;
        if (!ReadU32(in.get(), isize)) {
            LogError("%s: %s is corrupted (4)", kMethod, target.c_str());
            return -1;
        }
        remaining = isize;
        SeekTo(in.get(), static_cast<int64_t>(offset) + 4);
    }

    FilePtr out(fopen(target.c_str(), "wb"));
    if (!out) {
        LogError("%s: Cannot open %s for writing", kMethod, target.c_str());
        return -1;
    }
    NoteTargetHandle(target, out.get());
    bool whole = true;
    if (gzip)
        whole = CopyGzipMember(in.get(), recordLength, out.get(), remaining);
    else
        CopyPlain(in.get(), out.get(), remaining);
    bool closed = fclose(out.release()) == 0;
    NoteTargetHandle(target, nullptr);
    if (remaining == 0 && closed && whole) return 0;
    LogError("%s: item %d of %s is damaged: %s could not be unpacked whole", kMethod, static_cast<int>(item),
             dataFile.c_str(), target.c_str());
    return 1;
}
