/*
 * Supplies the default process-environment readers behind the two replaceable hooks, plus two
 * %NAME% expanders. One expander hands the text to the Windows API, and the other reads each name
 * through g_pfnGetEnvVar. GetTempDirFromEnv and ExpandEnvironmentReferences both go through the
 * hook, so replacing g_pfnGetEnvVar redirects them too.
 */
#include "core/Environment.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
extern char** environ;
#endif

GetEnvEntryFn g_pfnGetEnvEntry = GetProcessEnvEntry;
GetEnvVarFn g_pfnGetEnvVar = GetProcessEnvVar;

const char* GetProcessEnvEntry(int32_t index) {
#if defined(_WIN32)
    char** env = _environ;
#else
    char** env = environ;
#endif
    if (!env || index < 0) return nullptr;
    // The walk stops at the array's null terminator, so an index past the last entry returns null
    // instead of reading beyond it.
    for (int32_t i = 0; env[i]; ++i)
        if (i == index) return env[i];
    return nullptr;
}

std::string GetProcessEnvVar(const std::string& name) {
#if defined(_WIN32)
    std::string buf(32767, '\0');
    const DWORD n = GetEnvironmentVariableA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // Zero means unset or empty; a value that does not fit returns the size it needs, which is at
    // least the buffer size, so both give an empty string.
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return buf;
#else
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
#endif
}

std::string GetTempDirFromEnv() { return g_pfnGetEnvVar("TEMP"); }

std::string WinExpandEnvironmentStrings(const std::string& text) {
#if defined(_WIN32)
    std::string buf(32768, '\0');
    const DWORD n = ExpandEnvironmentStringsA(text.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // A result larger than the buffer is the size that would have been needed, so an expansion
    // that does not fit gives an empty string.
    if (n == 0 || n > buf.size()) return {};
    buf.resize(n - 1);  // the count includes the terminating NUL
    return buf;
#else
    return text;
#endif
}

std::string ExpandEnvironmentReferences(const std::string& text) {
    std::string out;
    size_t pos = 0;
    // Tracing "%A%B%" with A unset and B = "x": "%A" is copied, pos stays on the second "%", which
    // then opens "%B%", giving "%Ax".
    for (size_t open; (open = text.find('%', pos)) != std::string::npos;) {
        const size_t close = text.find('%', open + 1);
        // An unmatched "%" and everything after it are copied unchanged by the final append.
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        const std::string value = name.empty() ? std::string() : g_pfnGetEnvVar(name);
        if (value.empty()) {
            out.append(text, pos, close - pos);
            pos = close;
            continue;
        }
        out.append(text, pos, open - pos);
        out += value;
        pos = close + 1;
    }
    return out.append(text, pos, std::string::npos);
}
