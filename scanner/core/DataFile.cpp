/*
 * Reads hardware definitions text into the registry. It splits the content into physical lines and
 * joins lines that end in a backslash into logical lines. For each logical line it reads the kind,
 * the hexadecimal id and parent id, the name and the caption, then the fields that kind adds. The
 * field readers cut fields off the front of a string_view, so calls must follow column order. A
 * fatal line stops the read and returns false, and definitions already read stay registered; a
 * skipped line is logged and reading goes on. Lists are registered as they are read, so a "$id"
 * reference finds only a list from an earlier line.
 */
#include "core/DataFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/HwAttribute.h"
#include "core/HwEnumList.h"
#include "core/IdCollection.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/SortedIdCollection.h"
#include "core/StringRepository.h"

namespace {

constexpr int32_t kKindVersion = 2;
constexpr int32_t kKindShell = 4;
constexpr int32_t kKindAttribute = 5;
constexpr int32_t kKindEnum = 6;
constexpr int32_t kKindBitmap = 7;
constexpr int32_t kKindGroup = 8;
constexpr int32_t kKindCategory = 9;
constexpr int32_t kKindSummary = 10;
constexpr int32_t kKindSequence = 11;
constexpr int32_t kKindEnumList = 13;

// Accepts 2, 4 through 11 and 13; any other kind, including the 0 an unreadable field gives, stops
// the read as fatal.
bool IsKnownKind(int32_t kind) {
    return kind == kKindVersion || (kind >= kKindShell && kind <= kKindSequence) || kind == kKindEnumList;
}

// Physical lines with any of CR LF, LF or CR as their end.
std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A three-byte prefix at the very start is skipped so it never becomes part of the first
    // line's kind field.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    size_t i = start;
    while (i < content.size()) {
        char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(content, start, i - start);
            // CR directly followed by LF is one line end, so "a\r\nb" gives two lines and not a
            // blank one, which would flush a pending continued line.
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line without an end still counts, and content ending in a line end adds no empty last
    // line.
    if (start < content.size()) lines.emplace_back(content, start, content.size() - start);
    return lines;
}

}  // namespace

// ---- field readers -------------------------------------------------------

std::string CDataFile::NextField(std::string_view& line, char separator, char quote) {
    // The quote flag toggles at each quote character and the field keeps its quotes, so `"a,b",c`
    // gives `"a,b"` and leaves `c`; without a separator the whole rest is the field and line
    // becomes empty.
    bool quoted = false;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == quote) quoted = !quoted;
        else if (line[i] == separator && !quoted) break;
    }
    std::string field(line.substr(0, i));
    // The separator is consumed too, so the next call starts at the next field.
    line.remove_prefix(i < line.size() ? i + 1 : i);
    return field;
}

std::string CDataFile::Unquote(std::string_view field) {
    // The first and last characters are dropped whatever they are, and a field shorter than two
    // characters gives an empty text; `"x&quot;y"` gives `x"y`.
    if (field.size() < 2) return std::string();
    std::string_view inner = field.substr(1, field.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size();) {
        if (inner.compare(i, 6, "&quot;") == 0) {
            out += '"';
            i += 6;
        } else {
            out += inner[i++];
        }
    }
    return out;
}

std::string CDataFile::ReadQuotedField(std::string_view& line, char separator) {
    return Unquote(NextField(line, separator));
}

bool CDataFile::ParseNumber(std::string_view text, int32_t* value) {
    std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "0x1F" as hexadecimal, "017" as octal and "12" as decimal; results past 32 bits
    // are clamped, and the return says only whether any character was converted.
    long long v = strtoll(begin, &end, 0);
    *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return end != begin;
}

int32_t CDataFile::ReadNumberField(std::string_view& line, char separator) {
    int32_t value = 0;
    // A field that does not parse leaves the value at 0.
    ParseNumber(NextField(line, separator), &value);
    return value;
}

bool CDataFile::ParseHex(std::string_view text, int32_t* value) {
    std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    // Unsigned: ids such as FFFFFFFF do not fit a 32-bit signed conversion.
    unsigned long long v = strtoull(begin, &end, 16);
    // Values above 32 bits are clamped to all ones before the bit cast, so "FFFFFFFF" and anything
    // larger both give -1.
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    *value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return end != begin;
}

void CDataFile::ReadIdList(const std::string& text, CIdCollection& collection) {
    if (text.empty()) return;
    std::string_view rest(text);
    for (;;) {
        // Whether this is the last field is decided before cutting it; "1A|2B" adds 0x1A, then
        // 0x2B.
        bool last = rest.find('|') == std::string_view::npos;
        int32_t id = 0;
        // An id that does not parse is added as 0.
        ParseHex(NextField(rest, '|'), &id);
        collection.Add(id);
        if (last) break;
    }
}

const CHwEnumList* CDataFile::ReadEnumList(int32_t listId, std::string_view text, int32_t valueType,
                                           std::string* error) {
    // Entries are "value=text" separated by '|'; texts go into the enumeration-text range, and
    // their ids are kept in entry order.
    auto textIds = std::make_unique<CIdCollection>(5);
    std::unique_ptr<CSortedIdCollection> values;
    int32_t previous = -1;
    bool first = true;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string entry = NextField(rest, '|');
        size_t eq = entry.find('=');
        int32_t value = 0;
        if (eq == std::string::npos || !ParseNumber(std::string_view(entry).substr(0, eq), &value)) {
            // Texts of entries before a failing one stay in the string repository.
            if (error) *error = "malformed list entry \"" + entry + "\"";
            return nullptr;
        }
        // Values must strictly ascend, so a repeated or smaller value rejects the whole list.
        if (!first && value <= previous) {
            if (error) *error = "list values not in ascending order at \"" + entry + "\"";
            return nullptr;
        }
        int32_t textId = m_Registry.Strings().AddString(CStringRepository::kRangeEnumTexts,
                                                        Unquote(std::string_view(entry).substr(eq + 1)));
        textIds->Add(textId);
        // For "0=a|1=b|3=c", 0 and 1 equal previous+1, so no collection exists yet. 3 is a gap, so
        // a collection is made, filled with 0 and 1, and then 3 is added. A first value other than
        // 0 makes the collection at once, holding only that value.
        if (!values && value != previous + 1) {
            // Values 0, 1, 2, ... need no collection; the first gap makes one.
            values = std::make_unique<CSortedIdCollection>(10);
            for (int32_t v = 0; v <= previous; ++v) values->Add(v);
        }
        if (values) values->Add(value);
        previous = value;
        first = false;
    }
    // An empty text gives a list with no entries and no value collection.
    auto list = std::make_unique<CHwEnumList>(m_Registry.Strings(), listId, std::move(textIds), std::move(values),
                                              valueType);
    // The raw pointer is taken before the move, since list may no longer hold the object
    // afterwards; ownership passes to the registry.
    const CHwEnumList* raw = list.get();
    m_Registry.AddEnumList(std::move(list));
    return raw;
}

// ---- reading -------------------------------------------------------------

void CDataFile::Report(bool fatal, int32_t lineNumber, const std::string& what) const {
    // Fatal reports are logged as errors; the others are warnings that say the line was skipped.
    if (fatal)
        LogError("CDataFile::ReadHwDefinitions: %s, line %d: %s", m_Name.c_str(), static_cast<int>(lineNumber),
                 what.c_str());
    else
        LogWarning("CDataFile::ReadHwDefinitions: %s, line %d: %s; line skipped", m_Name.c_str(),
                   static_cast<int>(lineNumber), what.c_str());
}

bool CDataFile::ReadHwDefinitions(const std::string& fileName) {
    // Binary mode keeps CR characters, so SplitLines and not the stream decides where lines end.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        LogError("CDataFile::ReadHwDefinitions: cannot open %s", fileName.c_str());
        return false;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file still counts as read; only a stream error fails here.
    if (in.bad()) {
        LogError("CDataFile::ReadHwDefinitions: cannot read %s", fileName.c_str());
        return false;
    }
    return ReadHwDefinitionsText(content, fileName);
}

bool CDataFile::ReadHwDefinitionsText(const std::string& content, const std::string& name) {
    // The name is set first so every Report message names this input.
    m_Name = name;
    std::string pending;
    int32_t pendingStart = 0;
    std::vector<std::string> lines = SplitLines(content);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int32_t number = static_cast<int32_t>(i + 1);
        // A blank line ends a pending logical line, even one whose last line ended in a backslash,
        // and processes it at once.
        if (line.empty()) {
            if (!pending.empty() && ProcessLine(pending, pendingStart) == kLineFatal) return false;
            pending.clear();
            continue;
        }
        // Messages give the first physical line of a logical line.
        if (pending.empty()) pendingStart = number;
        // One trailing backslash is dropped and the next line is joined with no separator, so
        // "4,1,\" followed by "0,..." becomes "4,1,0,...".
        bool continued = line.back() == '\\';
        size_t length = continued ? line.size() - 1 : line.size();
        // The check comes before appending, so the limit applies to the joined text; going past it
        // stops the whole read.
        if (pending.size() + length > kMaxLineLength) {
            Report(true, pendingStart, "logical line longer than " + std::to_string(kMaxLineLength) + " characters");
            return false;
        }
        pending.append(line, 0, length);
        if (continued) continue;
        EResult result = ProcessLine(pending, pendingStart);
        pending.clear();
        // Skipped lines fall through, and reading continues.
        if (result == kLineFatal) return false;
    }
    // Text left pending by a backslash on the last line is never processed; it only draws a
    // warning, and the read still succeeds.
    if (!pending.empty()) Report(false, pendingStart, "continued line at the end of the file");
    return true;
}

CDataFile::EResult CDataFile::ProcessLine(const std::string& line, int32_t lineNumber) {
    std::string_view rest(line);
    // The kind uses base detection, while the ids below are read as hexadecimal.
    int32_t kind = ReadNumberField(rest, ',');
    if (!IsKnownKind(kind)) {
        Report(true, lineNumber, "unknown definition kind " + std::to_string(kind));
        return kLineFatal;
    }
    if (kind == kKindVersion) {
        // A version line carries only the quoted version text after the kind.
        m_Registry.SetVersion(ReadQuotedField(rest, ','));
        return kLineDone;
    }
    int32_t id = 0, parentId = 0;
    std::string idField = NextField(rest, ',');
    std::string parentField = NextField(rest, ',');
    // Both fields are cut before either is checked, so the message shows the raw text.
    if (!ParseHex(idField, &id)) {
        Report(true, lineNumber, "bad id \"" + idField + "\"");
        return kLineFatal;
    }
    if (!ParseHex(parentField, &parentId)) {
        Report(true, lineNumber, "bad parent id \"" + parentField + "\"");
        return kLineFatal;
    }
    std::string name = ReadQuotedField(rest, ',');
    std::string caption = ReadQuotedField(rest, ',');
    CStringRepository& strings = m_Registry.Strings();
    // Captions are stored under the id itself and names under NameIdOf(id); enumeration lists get
    // no name entry.
    if (kind != kKindEnumList) strings.SetString(NameIdOf(id), name);
    strings.SetString(id, caption);
    if (kind == kKindEnumList) {
        std::string error;
        // Enumeration-list lines always use kEnum; an inline list inside an enum or bitmap line
        // takes that line's type.
        if (!ReadEnumList(id, rest, CParameters::kEnum, &error)) {
            Report(false, lineNumber, error);
            return kLineSkipped;
        }
        return kLineDone;
    }
    return ReadDefinition(kind, id, parentId, rest, lineNumber);
}

CDataFile::EResult CDataFile::ReadDefinition(int32_t kind, int32_t id, int32_t parentId, std::string_view rest,
                                             int32_t lineNumber) {
    CStringRepository& strings = m_Registry.Strings();
    switch (kind) {
    // Any flag field starting with "1" counts as set, so "10" is true and an absent field is
    // false.
    case kKindShell: m_Registry.AddShell(id, parentId, NextField(rest, ',').starts_with("1")); return kLineDone;
    case kKindAttribute: {
        bool indexFlag = NextField(rest, ',').starts_with("1");
        const std::string typeName = ReadQuotedField(rest, ',');
        const int32_t type = CHwAttribute::TypeFromName(typeName);
        // The attribute stays (its id and texts are known) but can hold no
        // value: a damaged file must not lose values unnoticed.
        if (type == 0)
            LogWarning("CDataFile::ReadHwDefinitions: %s, line %d: unknown data type \"%s\"; the attribute keeps no values",
                       m_Name.c_str(), static_cast<int>(lineNumber), typeName.c_str());
        m_Registry.AddAttribute(id, parentId, indexFlag, type);
        return kLineDone;
    }
    case kKindEnum:
    case kKindBitmap: {
        bool indexFlag = NextField(rest, ',').starts_with("1");
        const CHwEnumList* list = nullptr;
        std::string error;
        // "$id" names a list registered earlier, by its hexadecimal id; otherwise the rest of the
        // line is an inline list registered under this definition's own id.
        if (!rest.empty() && rest.front() == '$') {
            int32_t listId = 0;
            if (ParseHex(rest.substr(1), &listId)) list = m_Registry.FindEnumList(listId);
            // The error text is set on both failure paths: an id that does not parse and an id
            // with no registered list.
            if (!list) error = "unknown enumeration list \"" + std::string(rest) + "\"";
        } else {
            list = ReadEnumList(id, rest, kind == kKindEnum ? CParameters::kEnum : CParameters::kBitmap, &error);
        }
        if (!list) {
            Report(false, lineNumber, error);
            return kLineSkipped;
        }
        if (kind == kKindEnum)
            m_Registry.AddEnum(id, parentId, indexFlag, list);
        else
            m_Registry.AddBitmap(id, parentId, indexFlag, list);
        return kLineDone;
    }
    case kKindGroup: {
        CIdCollection components(5);
        ReadIdList(NextField(rest, ','), components);
        // The format text goes into the formats range, and AddString returns the id the text is
        // stored under.
        int32_t format = strings.AddString(CStringRepository::kRangeFormats, ReadQuotedField(rest, ','));
        m_Registry.AddGroup(id, parentId, format, &components);
        return kLineDone;
    }
    case kKindCategory: {
        CIdCollection components(5);
        ReadIdList(NextField(rest, ','), components);
        m_Registry.AddCategory(id, parentId, &components);
        return kLineDone;
    }
    case kKindSummary: {
        int32_t format = strings.AddString(CStringRepository::kRangeFormats, ReadQuotedField(rest, ','));
        int32_t groupId = 0;
        // A group id that does not parse leaves 0.
        ParseHex(NextField(rest, ','), &groupId);
        m_Registry.AddSummary(id, parentId, format, groupId);
        return kLineDone;
    }
    case kKindSequence: {
        int32_t minimumLength = ReadNumberField(rest, ',');
        CIdCollection components(5);
        ReadIdList(NextField(rest, ','), components);
        int32_t excluded = strings.AddString(CStringRepository::kRangeFormats, ReadQuotedField(rest, ','));
        m_Registry.AddSequence(id, parentId, excluded, minimumLength, &components);
        return kLineDone;
    }
    // Versions and enumeration lists never reach here, because ProcessLine handles them first.
    default: return kLineFatal;
    }
}
