// Bit numbers of CffAttribFlags, the attributes of one entry of the software
// scan, and their translation to and from the file-find record's own bits.
#pragma once
#include <cstdint>

#include "core/ffAttribFlags.h"

enum EffAttribBit : int32_t {
    kAttrReadOnly = 0,
    kAttrHidden = 1,
    kAttrSystem = 2,
    kAttrDirectory = 3,
    kAttrArchive = 4,
    kAttrVolumeLabel = 5,
    kAttrHoldsArchive = 6,  // directory holds an identified archive; an archive's own entry
    kAttrArchiveMember = 7,
    kAttrHoldsExecutable = 8,
    kAttrCompressed = 9,
    kAttrLink = 10,
    kAttrFilteredDirectory = 11,
    kAttrExecutable = 12,
    kAttrEncrypted = 13,
    kAttrDeviceDriver = 14,
    kAttrJavaClassCrc = 15,
    kAttrHasPackageIndex = 16,
};

CffAttribFlags AttribFlagsFromFindAttributes(uint32_t own);
uint32_t AttribFlagsToFindAttributes(const CffAttribFlags& flags);
