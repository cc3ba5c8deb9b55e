/*
 * Rebuilds a file record from the temporary record stream. The constructor reads the fields in a
 * fixed order, each number a little-endian integer of fixed width, and stops at the first short
 * read while keeping what came before. The getters only hand back the stored types, signature and
 * extra-data set.
 */
#include "swscan/QSETempFileBasic.h"

#include <wx/stream.h>

namespace {

// Reads the bytes as a little-endian number, so bytes 01 02 with bytes = 2 give 0x0201. On a short
// read, value stays untouched.
bool ReadLe(wxInputStream& in, uint64_t& value, int bytes) {
    uint8_t b[8] = {};
    in.Read(b, static_cast<size_t>(bytes));
    if (in.LastRead() != static_cast<size_t>(bytes)) return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[i];
    return true;
}

}  // namespace

CQSETempFileBasic::CQSETempFileBasic(wxInputStream& in) : CQSEFileBasic(nullptr) {
    m_Properties[kPropName] = ReadTempString(in);
    uint64_t v = 0;
    if (!ReadLe(in, m_Size, 8)) return;
    std::string shortName = ReadTempString(in);
    if (!shortName.empty()) m_Properties[kPropShortName] = shortName;
    std::string link = ReadTempString(in);
    if (!link.empty()) m_Properties[kPropLinkTarget] = link;
    if (!ReadLe(in, v, 8)) return;
    m_Created = static_cast<int64_t>(v);
    if (!ReadLe(in, v, 8)) return;
    m_Accessed = static_cast<int64_t>(v);
    if (!ReadLe(in, v, 8)) return;
    m_Modified = static_cast<int64_t>(v);
    if (!ReadLe(in, v, 4)) return;
    // Only bits below kBitCount are copied; any higher bits of the word are dropped.
    for (int32_t bit = 0; bit < CffAttribFlags::kBitCount; ++bit)
        if (v & (1ull << bit)) m_FileAttr.SetBit(bit);
    if (!ReadLe(in, v, 4)) return;
    m_ExeType = static_cast<uint32_t>(v);
    if (!ReadLe(in, v, 4)) return;
    m_ArcType = static_cast<uint32_t>(v);
    if (!ReadLe(in, v, 4)) return;
    m_Signature = static_cast<uint32_t>(v);
    if (m_FileAttr.IsSet(kAttrHasPackageIndex)) {
        if (!ReadLe(in, v, 4)) return;
        m_PkgIndex = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    // A zero flag byte ends the record with no extra strings. Otherwise item 0 is stored as the
    // short name and each other item under its own index.
    if (!ReadLe(in, v, 1) || v == 0) return;
    for (int32_t item = 0; item < kExtraDataCount; ++item) {
        std::string text = ReadTempString(in);
        if (text.empty()) continue;
        m_Extra.SetBit(item);
        m_Properties[item == 0 ? static_cast<uint32_t>(kPropShortName) : static_cast<uint32_t>(item)] = text;
    }
}

CQSETempFileBasic::~CQSETempFileBasic() = default;

int32_t CQSETempFileBasic::GetExeType(uint32_t& type) const {
    type = m_ExeType;
    return 0;
}

int32_t CQSETempFileBasic::GetArcType(uint32_t& type) const {
    type = m_ArcType;
    return 0;
}

void CQSETempFileBasic::GetExtraDataTypes(CExtraDataTypes& types) const { types = m_Extra; }
