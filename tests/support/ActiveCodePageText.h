// A name written in the active code page, for tests of text files saved as
// "ANSI": native and Wine runs are in code page 1252, the Japanese-locale
// run (which sets TALLYMOND_TEST_CODE_PAGE=932) in 932.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/CodePage.h"

namespace tmtest {

struct CodePageName {
    uint32_t codePage;
    std::wstring wide;
    std::string bytes;  // in that code page; neither UTF-8 nor read alike as Latin-1
};

// The name for the active code page; null when the table has none or the
// run is not in the code page it was started for.
inline const CodePageName* ActiveCodePageName() {
    static const CodePageName names[] = {
        {932, L"\u30DB\u30FC\u30EB", "\x83\x7A\x81\x5B\x83\x8B"},  // ホール
        {1252, L"\u0152uvre\u20AC", "\x8Cuvre\x80"},                   // Œuvre€
    };
    const uint32_t codePage = GetActiveCodePage();
    if (const char* wanted = std::getenv("TALLYMOND_TEST_CODE_PAGE"))
        if (codePage != static_cast<uint32_t>(std::atoi(wanted))) return nullptr;
    for (const CodePageName& n : names)
        if (n.codePage == codePage) return &n;
    return nullptr;
}

}  // namespace tmtest
