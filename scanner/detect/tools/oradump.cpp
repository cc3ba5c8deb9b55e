// oradump COMPS_XML: one Oracle home's component file through the scanner's
// reader, each component as it would be stored ("(TL)" for top-level ones)
// with its installation type. Exit code 0 when the file was read, 1 when it
// was refused (missing, over 10 MB, not well-formed), 2 on a usage error.
#include <cstdio>
#include <string>

#include "detect/software/OraInventory.h"

namespace {

void Print(const SOraComponent& c, const char* suffix) {
    std::printf("%s%s\n  name = %s\n  version = %s\n  installation type = %s\n  location = %s\n  inventory = %s\n",
                c.extName.c_str(), suffix, c.name.c_str(), c.version.c_str(), c.instType.c_str(), c.instLoc.c_str(),
                c.xmlInvLoc.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: oradump COMPS_XML\n");
        return 2;
    }
    SOraHome home;
    if (!COraDetect::ReadHome(argv[1], home)) {
        std::fprintf(stderr, "oradump: %s is missing, too large or not XML\n", argv[1]);
        return 1;
    }
    for (const SOraComponent& c : home.topLevel) Print(c, " (TL)");
    for (const SOraComponent& c : home.installed) Print(c, "");
    return 0;
}
