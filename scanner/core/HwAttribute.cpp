/*
 * Data attribute that forwards value reads, index bounds and instance counts to the CHwRoot store,
 * and turns configuration text into a typed CParameters value. Dates come from a fixed 14-digit
 * local-time form parsed here. Type names map to CParameters type codes.
 */
#include "core/HwAttribute.h"

#include <cstdlib>
#include <ctime>

#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"

namespace {

// "%Y%m%d%H%M%S" in local time to ms; -1 when it does not parse.
int64_t ParseCompactLocalDate(const std::string& text) {
    int fields[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t pos = 0;
    for (int f = 0; f < 6; ++f) {
        int n = 0;
        // Text shorter than 14 digits, or with a non-digit among the first 14, returns -1;
        // characters after the 14th are ignored.
        for (int k = 0; k < widths[f]; ++k, ++pos) {
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return -1;
            n = n * 10 + (text[pos] - '0');
        }
        fields[f] = n;
    }
    // Each field is range-checked on its own, so day 31 in a 30-day month passes this check and is
    // caught after mktime.
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 || fields[4] > 59 ||
        fields[5] > 59)
        return -1;
    struct tm tm = {};
    tm.tm_year = fields[0] - 1900;
    tm.tm_mon = fields[1] - 1;
    tm.tm_mday = fields[2];
    tm.tm_hour = fields[3];
    tm.tm_min = fields[4];
    tm.tm_sec = fields[5];
    // -1 lets mktime choose whether daylight saving applies to that local time.
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    // mktime normalises an impossible day, so day 31 of a 30-day month becomes day 1 of the next
    // and the changed tm_mday rejects it.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != fields[2]) return -1;
    return static_cast<int64_t>(t) * 1000;
}

}  // namespace

CHwAttribute::CHwAttribute(CHwDefinitions& registry, int32_t id, int32_t parentId, bool indexFlag, int32_t dataType)
    : CHwBaseDefinition(registry, id, parentId), m_IndexFlag(indexFlag ? 1 : 0), m_DataType(dataType) {}

bool CHwAttribute::VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const {
    return store.ReadDataItem(*this, index, p);
}

int32_t CHwAttribute::VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const {
    return store.GetMaxIndex(*this, parent);
}

int32_t CHwAttribute::VGetInstanceCount(const CHwRoot& store) const { return store.CountRecords(*this); }

bool CHwAttribute::VSetString(CHwRoot& store, const CHwIndex*, const std::string& text) const {
    // Only string attributes with no index can be replaced, and the index argument is ignored.
    if (m_DataType != CParameters::kString || VGetIndexDepth() != 0) return false;
    return store.ReplaceString(*this, text);
}

bool CHwAttribute::VNativeDataFromString(const std::string& text, CParameters& p) const {
    switch (m_DataType) {
    case CParameters::kString: p.SetString(text); break;
    case CParameters::kHex:
    // Hex and int text both take the leading integer.
    case CParameters::kInt: p.SetInt(CParameters::LeadingInt(text)); break;
    case CParameters::kFloat: p.SetFloat(strtod(text.c_str(), nullptr)); break;
    case CParameters::kDate:
    case CParameters::kDateTime: {
        int64_t ms = ParseCompactLocalDate(text);
        // A date that fails to parse leaves p as it was, and the call still returns true.
        if (ms == -1) break;
        if (m_DataType == CParameters::kDate)
            p.SetDate(ms);
        else
            p.SetDateTime(ms);
        break;
    }
    default:
        LogDebug("%s: unknown parameter type: %d", "CHwAttribute::VNativeDataFromString", static_cast<int>(m_DataType));
        break;
    }
    return true;
}

int32_t CHwAttribute::TypeFromName(const std::string& name) {
    if (name == "int") return CParameters::kInt;
    if (name == "string") return CParameters::kString;
    if (name == "float") return CParameters::kFloat;
    if (name == "date") return CParameters::kDate;
    if (name == "hex") return CParameters::kHex;
    if (name == "datetime") return CParameters::kDateTime;
    // 0 is not one of the handled types, so VNativeDataFromString logs it as unknown.
    return 0;
}
