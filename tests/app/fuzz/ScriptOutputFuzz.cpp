// libFuzzer harness: a script's output, narrow and wide lines in any order,
// read into lines and custom-data pairs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/run/PrePostScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    CPrePostScript::ParseCustomData(CPrePostScript::OutputLines(output));
    return 0;
}
