// Small lookups the detection areas share.
#pragma once
#include <cstdint>

class CHwUtils {
public:
    // The name of a network interface type; "Other" (and a debug line) for
    // a number outside 1..244.
    static const char* GetIfType(uint32_t type);
};
