// smbiosdump FILE [DEFINITIONS]: decodes a raw SMBIOS table through the
// scanner's decoder and prints every stored value, one per line in table
// order, as "group[instance].attribute = value". FILE is what
// "dmidecode --dump-bin" writes (a "_SM_" or "_SM3_" entry point at the
// start, the table at the offset it names), the raw block of the Windows
// firmware table 'RSMB', or a bare table.
// Exit code 0 when the file was read, 1 when not, 2 for usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosTable.h"

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n && at + i < b.size(); ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// The entry record and table of the file's bytes; false when they do not fit.
bool SplitFile(const std::vector<uint8_t>& file, std::vector<uint8_t>& entryAndTable) {
    uint8_t entry[kSmbiosEntrySize] = {};
    uint8_t* dmi = entry + kSmbiosDmiOffset;
    size_t tableOffset = 0, tableLength = 0;
    if (file.size() >= 0x20 && memcmp(file.data(), "_SM_", 4) == 0 && memcmp(file.data() + 16, "_DMI_", 5) == 0) {
        memcpy(entry, file.data(), kSmbiosEntrySize);
        tableOffset = Le(file, 24, 4);
        tableLength = Le(file, 22, 2);
    } else if (file.size() >= 0x18 && memcmp(file.data(), "_SM3_", 5) == 0) {
        entry[0] = '_';
        entry[6] = file[7];
        entry[7] = file[8];
        tableOffset = Le(file, 16, 4);
        tableLength = Le(file, 12, 4);
        memcpy(dmi, "_DMI_", 5);
        dmi[12] = dmi[13] = 0xFF;  // the 3.0 entry point has no count: the length bounds the walk
    } else if (file.size() >= 8 && file[0] <= 1 && Le(file, 4, 4) == file.size() - 8) {
        return SetDriverSmbiosFromRawBlock(file.data(), file.size()) &&
               GetDriverSmbiosTable(entryAndTable.data()) != nullptr;
    } else {
        memcpy(dmi, "_DMI_", 5);
        dmi[12] = dmi[13] = 0xFF;
        tableLength = file.size();
    }
    if (tableOffset > file.size()) return false;
    if (tableLength > file.size() - tableOffset) tableLength = file.size() - tableOffset;
    if (tableLength > 0xFFFF) tableLength = 0xFFFF;
    dmi[6] = static_cast<uint8_t>(tableLength);
    dmi[7] = static_cast<uint8_t>(tableLength >> 8);
    entryAndTable.assign(entry, entry + kSmbiosEntrySize);
    entryAndTable.insert(entryAndTable.end(), file.begin() + static_cast<ptrdiff_t>(tableOffset),
                         file.begin() + static_cast<ptrdiff_t>(tableOffset + tableLength));
    return true;
}

// The repeating group an attribute's instance number belongs to.
std::string GroupName(const CHwBaseDefinition* d) {
    for (const CHwBaseDefinition* p = d ? d->GetParent() : nullptr; p; p = p->GetParent())
        if (p->VIsRepeating()) return p->VGetName();
    return "hwSMBIOS";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: smbiosdump FILE [DEFINITIONS]\n");
        return 2;
    }
    const std::string definitions = argc == 3 ? argv[2] : TM_DEFINITIONS_FILE;
    StartLogging(false, stderr);
    const bool loaded = CDataFile(g_HwDefinitions).ReadHwDefinitions(definitions);
    if (!loaded) {
        StopLogging();
        fprintf(stderr, "smbiosdump: %s did not load\n", definitions.c_str());
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> entryAndTable(kSmbiosEntrySize, 0);
    if (!in.good() && !in.eof()) {
        StopLogging();
        fprintf(stderr, "smbiosdump: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!SplitFile(file, entryAndTable)) {
        StopLogging();
        fprintf(stderr, "smbiosdump: %s holds no SMBIOS table\n", argv[1]);
        return 1;
    }
    const uint8_t* table = entryAndTable.size() > kSmbiosEntrySize ? entryAndTable.data() + kSmbiosEntrySize : nullptr;
    std::vector<uint8_t> raw;
    if (HasDriverSmbiosCopy()) {  // the 'RSMB' form went through the firmware source
        raw.assign(kSmbiosEntrySize, 0);
        table = GetDriverSmbiosTable(raw.data());
        entryAndTable.swap(raw);
    }
    CHwRoot store(g_HwDefinitions);
    CSmbiosTable smbios(entryAndTable.data() + kSmbiosDmiOffset, table);
    smbios.DecodeInto(store, [&store](uint32_t id, const CHwIndex* index) {
        const CHwBaseDefinition* d = g_HwDefinitions.FindDefinition(static_cast<int32_t>(id));
        std::string text = store.GetValueText(static_cast<int32_t>(id), index);
        CParameters value;
        // An enumeration value without a text in the definitions file: its number.
        if (text.empty() && store.GetValue(static_cast<int32_t>(id), index, value))
            text = std::to_string(static_cast<long long>(value.GetInt64()));
        printf("%s[%d].%s = %s\n", GroupName(d).c_str(), index ? index->GetAt(1) : -1,
               d ? d->VGetName().c_str() : "?", text.c_str());
    });
    printf("asset tag = %s\n", GetSmbiosAssetTag(table, entryAndTable.data() + kSmbiosDmiOffset).c_str());
    StopLogging();
    return 0;
}
