// libFuzzer harness: the version reader over a whole file, as the type that
// identification gives it and as each of the three formats it parses.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MemDirSearch.h"
#include "swscan/DllVerReader.h"
#include "swscan/FileIdentify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    CMemDirSearch search(file);
    uint32_t n = static_cast<uint32_t>(size < 8192 ? size : 8192);
    uint32_t identified = IdentifyExecutable(data, n, &search, nullptr);
    for (uint32_t type : {identified, uint32_t(kExeWin32), uint32_t(kExeWin16Exe), uint32_t(kExeWinLEDll)}) {
        std::map<uint32_t, std::string> strings;
        CDllVerReader reader(&search);
        reader.ReadVersionInfo(type, strings);
        for (const auto& [index, value] : strings)
            if (index >= CDllVerReader::kVersionStringCount) __builtin_trap();
        if (reader.GetModuleName().size() > 255 || reader.GetDescription().size() > 255) __builtin_trap();
    }
    return 0;
}
