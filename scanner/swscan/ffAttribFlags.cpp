/*
 * Gives CffAttribFlags its translation to and from the file-find record's own bits, using one pair
 * table for both directions. A record bit without a pair is ignored, and scanner-only marks such
 * as kHoldsArchive never reach the record. Example: 0x30 becomes kDirectory plus kArchive, and
 * those two bits convert back to 0x30.
 */
#include "swscan/ffAttribFlags.h"

namespace {

struct SAttribPair {
    uint32_t own;
    uint32_t bit;
};

// One table for both directions.
constexpr SAttribPair kFindToAttrib[] = {
    {0x1, CffAttribFlags::kReadOnly},    {0x2, CffAttribFlags::kHidden},
    {0x4, CffAttribFlags::kSystem},      {0x8, CffAttribFlags::kVolumeLabel},
    {0x10, CffAttribFlags::kDirectory},  {0x20, CffAttribFlags::kArchive},
    {0x40, CffAttribFlags::kCompressed}, {0x100, CffAttribFlags::kLink},
    {0x80, CffAttribFlags::kExecutable}, {0x400, CffAttribFlags::kEncrypted},
};

}  // namespace

CffAttribFlags CffAttribFlags::FromFindAttributes(uint32_t own) {
    CffAttribFlags flags;
    for (const auto& p : kFindToAttrib)
        if (own & p.own) flags.SetBit(p.bit);
    return flags;
}

uint32_t CffAttribFlags::ToFindAttributes() const {
    uint32_t own = 0;
    for (const auto& p : kFindToAttrib)
        if (IsSet(p.bit)) own |= p.own;
    return own;
}
