// libFuzzer harness: the destination parser and the masking every log line,
// copy and published value passes through, on hostile text (file names,
// registry values, arguments).
#include <cstdint>
#include <string>

#include "core/CommandLineArguments.h"
#include "core/Credentials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CDestination destination(text);
    if (destination.HasCredentials() && destination.User().size() + destination.Password().size() >= text.size())
        __builtin_trap();  // the login is a part of the text, never more
    // Whatever login the delivery would read in a value, its mask hides:
    // read again, the masked value gives the mask or nothing.
    const CDestination masked(MaskCredentialsInValue(text));
    if (masked.HasCredentials() && (masked.User() != "***" || masked.Password() != "***")) __builtin_trap();
    (void)MaskCredentials(text);
    (void)MaskCredentialsInText(text);
    CCredentialSecrets::RememberFrom(text);
    (void)MaskCredentials(text);
    // A configured line: each argument's login, as the delivery reads it,
    // is gone from the line's copy.
    CCredentialSecrets::ForgetAll();
    CCredentialSecrets::RememberFromCommandLine(text);
    const std::string line = MaskCredentialsInCommandLine(text);
    for (const SCommandLineArgument& argument : SplitCommandLineArguments(text)) {
        const CDestination given(argument.value);
        if (given.HasCredentials() && given.Password().size() >= CCredentialSecrets::kMinMaskedPasswordLength &&
            line.find(given.User() + ":" + given.Password() + "@") != std::string::npos)
            __builtin_trap();
    }
    CCredentialSecrets::ForgetAll();
    return 0;
}
