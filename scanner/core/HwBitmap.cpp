#include "core/HwBitmap.h"

#include "core/HwEnumList.h"
#include "core/Parameters.h"

// Only attributes typed kBitmap expose the enumeration text ids.
const CIdCollection* CHwBitmap::VGetEnumTextIds() const {
    return VGetDataType() == CParameters::kBitmap ? CHwEnum::VGetEnumTextIds() : nullptr;
}

void CHwBitmap::VResolveText(CParameters& p) const {
    // A bitmap over a shared list is decoded as an enumeration: its bits are the integer.
    int64_t bits = p.GetType() == CParameters::kBitmap ? p.GetBitmap() : p.GetInteger();
    std::string text;
    bool first = true;
    if (const CHwEnumList* list = GetEnumList()) {
        uint64_t u = static_cast<uint64_t>(bits);
        // Bit n is resolved as value n; bits 5 (binary 101) yield the names of values 0 and 2
        // joined by a comma, and a bit with no name is skipped.
        for (int32_t n = 0; n < 64; ++n) {
            if (!(u & (uint64_t{1} << n))) continue;
            CParameters name(CParameters::kEnum);
            if (!list->ResolveValue(n, name)) continue;
            if (!first) text += ',';
            first = false;
            text += name.GetText();
        }
    }
    // Without a list the text is empty, but the bits are still stored.
    p.SetBitmap(bits, text);
}

bool CHwBitmap::VNativeDataFromString(const std::string& text, CParameters& p) const {
    // The whole input is kept as the display text alongside the leading integer taken as the bits.
    p.SetBitmap(static_cast<int64_t>(CParameters::LeadingInt(text)), text);
    return true;
}
