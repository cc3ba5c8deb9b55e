// libFuzzer harness body for one archive lister: each <Type>ListFuzz.cpp
// defines FUZZ_ARC_TYPE and includes it, so every lister has a program and a
// corpus of its own. Every input is written to a file and listed to the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "swscan/QSEDirSearchARC.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/dev/shm/arcfuzz-" + std::to_string(getpid()) + ".bin";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    CQSEDirSearchARC search(std::make_unique<CArchiveInput>(path + "/*", false), FUZZ_ARC_TYPE);
    int32_t r = search.FindFirst();
    for (int guard = 0; r == 0; ++guard) {
        if (guard > 1000000) __builtin_trap();  // a lister that never ends
        CffAttribFlags attributes;
        search.GetAttributes(attributes);
        uint64_t memberSize = 0;
        search.GetSize(memberSize);
        std::string name = search.GetFullName();
        search.NormalisePath();
        r = search.FindNext();
    }
    return 0;
}
