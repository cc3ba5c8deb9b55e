// libFuzzer harness: the container reader and its wx input adapter on hostile
// files. When the input's last byte is odd the harness first repairs the
// header, map and chunk CRCs, so that mutations get past the checksums.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <wx/log.h>

#include "core/Crc16.h"
#include "core/FileCompressInputStream.h"
#include "core/QSECompressedStream.h"

namespace {

// Little-endian 32-bit read. The top byte is widened to unsigned before shifting, so bit 31 does
// not land in a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Little-endian 16-bit store, low byte first.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The header is 48 bytes. The block count is read at offset 16, and the map's offset past the
// header at 20. When the count is at most 64 and the map fits, each 8-byte map entry gets the
// CRC16 of its chunk stored at +6; there are 64 entries per 512-byte block. The map's own CRC goes
// at 30. The header CRC at 28 is zeroed first, so it is computed with that field as 0.
void RepairChecksums(std::vector<uint8_t>& f) {
    constexpr size_t kHeader = 48, kBlock = 512;
    if (f.size() < kHeader) return;
    const uint64_t count = U32(f, 16), mapAt = kHeader + static_cast<uint64_t>(U32(f, 20));
    if (count <= 64 && mapAt + count * kBlock <= f.size()) {
        for (uint64_t e = 0; e < count * 64; ++e) {
            const size_t at = static_cast<size_t>(mapAt + e * 8);
            const uint64_t first = U32(f, at), length = f[at + 4] | (f[at + 5] << 8);
            const uint64_t chunkAt = kHeader + first * kBlock;
            if (length > 0 && chunkAt + length <= f.size()) PutU16(f, at + 6, Crc16(&f[chunkAt], length));
        }
        PutU16(f, 30, Crc16(&f[mapAt], static_cast<size_t>(count * kBlock)));
    }
    PutU16(f, 28, 0);
    PutU16(f, 28, Crc16(f.data(), kHeader));
}

std::string TempName() { return "/tmp/ccfs-fuzz-" + std::to_string(getpid()) + ".scx"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static wxLogNull quiet;
    std::vector<uint8_t> file(data, data + size);
    // An odd last byte selects repair, so the fuzzer keeps both checksum-correct and raw inputs.
    if (size > 0 && (data[size - 1] & 1)) RepairChecksums(file);
    const std::string path = TempName();
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 0;
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);

    {
        CQSECompressedStream in(path, "rb");
        std::vector<uint8_t> buffer(40000);
        // Bounded: a header may claim 4 GB.
        for (int piece = 0; piece < 64 && in.GetError() == 0 && in.Tell() < in.GetLength(); ++piece)
            in.Read(buffer.data(), buffer.size());
        // Clears any read error, so the seek and read near the end still run.
        in.ResetError();
        in.Seek(in.GetLength() > 20000 ? in.GetLength() - 20000 : 0);
        in.Read(buffer.data(), buffer.size());
    }
    {
        CFileCompressInputStream in(path);
        char buffer[5000];
        for (int piece = 0; piece < 64 && in.IsOk(); ++piece) in.Read(buffer, sizeof buffer);
        // Seeks from the end and to a small absolute offset on the wx adapter after its read loop.
        in.SeekI(-100, wxFromEnd);
        in.Read(buffer, sizeof buffer);
        in.SeekI(3);
        in.Read(buffer, 10);
    }
    remove(path.c_str());
    return 0;
}
