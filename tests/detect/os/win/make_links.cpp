// make_links FOLDER: writes the standard test shortcuts into FOLDER through
// the shell's link object and prints one line per file: its name and the
// result of the save.
#include <cstdio>
#include <string>

#include "ShellLinkWriter.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_links FOLDER\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    int failures = 0;
    for (int i = 0; i < lnktest::kStandardLinkCount; ++i) {
        const lnktest::SLinkRequest request = lnktest::StandardLinks(argv[1], i);
        const HRESULT hr = lnktest::WriteShellLink(request);
        std::printf("%ls 0x%08lx\n", request.file.c_str(), static_cast<unsigned long>(hr));
        if (FAILED(hr)) ++failures;
    }
    CoUninitialize();
    return failures ? 1 : 0;
}
