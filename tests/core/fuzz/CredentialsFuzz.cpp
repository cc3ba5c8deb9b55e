// libFuzzer harness: the destination parser and the masking every log line,
// copy and published value passes through, on hostile text (file names,
// registry values, arguments).
#include <cstdint>
#include <string>

#include "core/CodePage.h"
#include "core/CommandLineArguments.h"
#include "core/Credentials.h"

namespace {
bool IsLeadByte932(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsLeadByte936(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
bool NoLeadByte(uint8_t) { return false; }

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the code page the text is read in.
    const LeadByteTest pages[] = {NoLeadByte, IsLeadByte932, IsLeadByte936};
    g_pfnIsLeadByte = pages[data[0] % 3];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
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
        if (!given.HasCredentials() || given.Password().size() < CCredentialSecrets::kMinMaskedPasswordLength) continue;
        const std::string login = given.User() + ":" + given.Password() + "@";
        // A login written with the mask's stars may read as a mask does
        // ("http://***:***@" holds "://***:***@").
        if (login.find("***") != std::string::npos) continue;
        // The same text may stand elsewhere as other data ("ftps://anonymous@h"
        // holds "tps://anonymous@"): where the delivery reads it, it is gone.
        const std::string written = text.substr(argument.begin, argument.end - argument.begin);
        std::string masked;
        for (const SCommandLineArgument& copied : SplitCommandLineArguments(MaskCredentialsInCommandLine(written)))
            masked += copied.value + " ";
        if (CountOf(masked, login) >= CountOf(argument.value, login)) __builtin_trap();
        const size_t inText = CountOf(text, login);
        if (inText > 0 && CountOf(line, login) >= inText) __builtin_trap();
    }
    // Split again, the copy's arguments give the delivery no login but the mask.
    for (const SCommandLineArgument& argument : SplitCommandLineArguments(line)) {
        const CDestination copied(argument.value);
        if (copied.HasCredentials() && (copied.User() != "***" || copied.Password() != "***")) __builtin_trap();
    }
    CCredentialSecrets::ForgetAll();
    return 0;
}
