// libFuzzer harness: a raw CPUID dump of any content through the decoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detect/cpu/CacheDescriptor.h"
#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/Cpuid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRecordedCpuid cpuid;
    cpuid.ParseDump(std::string(reinterpret_cast<const char*>(data), size));
    SCpuRecord record;
    ReadCpuRecord(cpuid, record);
    for (uint8_t d : record.descriptors) DescribeCacheDescriptor(d);
    for (bool coprocessor : {false, true}) DecideFpuType(record, coprocessor);
    TrimBrand(record.brand);
    return 0;
}
