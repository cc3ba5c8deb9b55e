// libFuzzer harness: the destination parser and the masking every log line
// passes through, on hostile text (file names, registry values, arguments).
#include <cstdint>
#include <string>

#include "core/Credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CDestination destination(text);
    if (destination.HasCredentials() && destination.User().size() + destination.Password().size() >= text.size())
        __builtin_trap();  // the login is a part of the text, never more
    (void)MaskCredentials(text);
    (void)MaskCredentialsInValue(text);
    return 0;
}
