// The trailer of the data appended to the program file. This first form only
// checks that the data file can be read; the item records come later.
#pragma once
#include <cstdint>
#include <string>

class CParamTail {
public:
    // 0 when the trailer was read.
    int32_t Read(const std::string& dataFile);
};
