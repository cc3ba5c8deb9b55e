// libFuzzer harness: any bytes as an Oracle home's comps.xml (and as each
// component's file list and as the central inventory.xml) through the
// readers and the serializer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/software/OraInventory.h"

namespace {

std::string Dir() {
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / ("orafuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "home/inventory/ContentsXML");
        std::filesystem::create_directories(d / "inv/ContentsXML");
        if (g_HwDefinitions.GetAll().GetCount() == 0) CDataFile().ReadHwDefinitions(TM_DEFINITIONS_FILE);
        return d.string();
    }();
    return dir;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = Dir();
    const std::string home = dir + "/home";
    const std::string inventory = "<INVENTORY><HOME_LIST><HOME LOC=\"" + home + "\"/></HOME_LIST></INVENTORY>";
    Put(dir + "/inv/ContentsXML/inventory.xml", reinterpret_cast<const uint8_t*>(inventory.data()), inventory.size());
    Put(home + "/inventory/ContentsXML/comps.xml", data, size);
    // Components whose inventory folder is empty read this file list.
    Put(home + "/inventory/fastCopyLog.xml", data, size);
    COraPathFinder finder([&](const std::string&) { return dir + "/inv"; });
    COraDetect detect(finder);
    detect.DetectApplications();
    detect.DetectFileData();
    CHwRoot store;
    size_t files = 0;
    COraHwSerializer serializer(store, detect.GetHomes(), nullptr, [&](const std::string&, int32_t) { ++files; });
    detect.Serialize(&serializer);

    // The same bytes as the central inventory.
    Put(dir + "/inv/ContentsXML/inventory.xml", data, size);
    COraPathFinder second([&](const std::string&) { return dir + "/inv"; });
    second.FindOracleHomes();
    return 0;
}
