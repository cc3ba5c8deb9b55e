// Start-up known-answer test of the content signature: 0, or 4 after
// reporting the error.
#pragma once
#include <cstdint>

uint32_t SignatureHashSelfTest();
