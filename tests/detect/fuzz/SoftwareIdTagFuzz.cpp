// libFuzzer harness: any bytes as a software identification tag file, and,
// to reach the value extraction sooner, as the body of a tag whose root and
// schema location are right.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/log.h>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/software/SoftwareIdTags.h"

namespace {
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><swid:software_identification_tag "
    "xmlns:swid=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd\" "
    "xsi:schemaLocation=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd\">";
const char kTail[] = "</swid:software_identification_tag>";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CDataFile(g_HwDefinitions).ReadHwDefinitions(TM_DEFINITIONS_FILE);
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) text = kHead + text + kTail;
    CHwRoot store(g_HwDefinitions);
    CHwIndex index = CHwIndex::Single(0);
    ParseSoftwareIdentificationTagText(store, index, "fuzz.swidtag", text);
    return 0;
}
