/*
 * Translates between the file-find record's own attribute bits and CffAttribFlags bit numbers
 * through one pair table. Bits absent from the table are dropped either way. Example:
 * FromFind(0x11) sets kAttrReadOnly and kAttrDirectory, and ToFind turns those back into 0x11.
 */
#include "swscan/ffAttribBits.h"

namespace {

// Pairs one bit of the record with one flag number; the order of the pairs does not matter.
struct SAttribPair {
    uint32_t own;
    int32_t bit;
};

// One table for both directions.
constexpr SAttribPair kFindToAttrib[] = {
    {0x1, kAttrReadOnly},    {0x2, kAttrHidden},      {0x4, kAttrSystem},  {0x8, kAttrVolumeLabel},
    {0x10, kAttrDirectory},  {0x20, kAttrArchive},    {0x40, kAttrCompressed}, {0x100, kAttrLink},
    {0x80, kAttrExecutable}, {0x400, kAttrEncrypted},
};

}  // namespace

CffAttribFlags AttribFlagsFromFindAttributes(uint32_t own) {
    CffAttribFlags flags;
    for (const auto& p : kFindToAttrib)
        if (own & p.own) flags.SetBit(p.bit);
    return flags;
}

uint32_t AttribFlagsToFindAttributes(const CffAttribFlags& flags) {
    uint32_t own = 0;
    for (const auto& p : kFindToAttrib)
        if (flags.IsSet(p.bit)) own |= p.own;
    return own;
}
