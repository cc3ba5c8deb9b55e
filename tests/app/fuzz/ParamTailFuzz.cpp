// libFuzzer harness: the trailer search and item extraction on any file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/config/ParamTail.h"
#include "core/DataFile.h"
#include "core/QSEFileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = "/tmp/tm-fuzz-" + std::to_string(getpid());
    static const bool made = [] { return mkdir(dir.c_str(), 0700) == 0 || true; }();
    (void)made;
    const std::string input = dir + "/data.bin", target = dir + "/item.bin";
    if (FILE* f = fopen(input.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    CParamTail tail;
    {
        CQSEFileStream stream(input, "rb");
        if (!tail.Read(stream)) return 0;
    }
    for (int32_t item = 1; item <= 8; ++item) CDataFile::ExtractItem(input, &tail, item, target, item >= 4);
    return 0;
}
