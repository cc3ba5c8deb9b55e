// libFuzzer harness: the configuration document reader and writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/ScanConfiguration.h"
#include "app/config/TypedElementWriter.h"
#include "core/ScanLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CScanConfiguration> config;
    if (LoadConfigurationText(std::string(reinterpret_cast<const char*>(data), size), config) == 0 && config) {
        config->BuildStoredFileMatchers();
        config->AddExcludedDirectory("C:\\x\\");
        CTypedElementWriter writer;
        config->WriteDocument(writer, true);
        std::unique_ptr<CScanConfiguration> again;
        LoadConfigurationText(writer.GetText(), again);
    }
    return 0;
}
