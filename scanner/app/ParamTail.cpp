#include "app/ParamTail.h"

#include <cstdio>

// Opens the file only to show it can be read: -1 when fopen fails, else 0.
int32_t CParamTail::Read(const std::string& dataFile) {
    FILE* f = fopen(dataFile.c_str(), "rb");
    if (!f) return -1;
    fclose(f);
    return 0;
}
