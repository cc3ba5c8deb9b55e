// libFuzzer harness: CGZipFileInputStream on hostile gzip and zlib files,
// reading, seeking forwards and backwards.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include <wx/log.h>

#include "core/GZipFileInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static wxLogNull quiet;
    const std::string path = "/tmp/gzip-fuzz-" + std::to_string(getpid()) + ".gz";
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    {
        CGZipFileInputStream in(path);
        char buffer[4096];
        size_t total = 0;
        // Bounded: a small input may inflate to a lot.
        while (in.IsOk() && total < (8u << 20)) {
            in.Read(buffer, sizeof buffer);
            if (in.LastRead() == 0) break;
            total += in.LastRead();
        }
        in.SeekI(size % 3000);
        in.Read(buffer, 100);
        in.SeekI(size % 700);
        in.Read(buffer, 100);
        in.SeekI(50, wxFromCurrent);
        in.SeekI(0, wxFromEnd);
    }
    remove(path.c_str());
    return 0;
}
