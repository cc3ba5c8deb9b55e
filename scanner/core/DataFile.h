// Reader of the hardware definitions file: comma-separated lines of kind, id,
// parent id, name, caption and kind-specific fields.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/HwDefinitions.h"

class CHwEnumList;
class CIdCollection;
class CParamTail;

class CDataFile {
public:
    // Longest logical line the reader takes.
    static constexpr size_t kMaxLineLength = 40959;

    explicit CDataFile(CHwDefinitions& registry = g_HwDefinitions) : m_Registry(registry) {}

    // True when the whole file was read; definitions read before a failing line stay registered.
    bool ReadHwDefinitions(const std::string& fileName);
    // The same over file content already in memory; name is used in messages.
    bool ReadHwDefinitionsText(const std::string& content, const std::string& name);

    // Cuts the first field off line; a separator between quote characters does not count.
    static std::string NextField(std::string_view& line, char separator, char quote = '"');
    // The next field without its outer quotes, with "&quot;" turned into a double quote.
    static std::string ReadQuotedField(std::string_view& line, char separator);
    // The next field as a number in C base detection (32-bit, clamped).
    static int32_t ReadNumberField(std::string_view& line, char separator);
    // "|"-separated hexadecimal ids; an empty text holds none.
    static void ReadIdList(const std::string& text, CIdCollection& collection);
    // Builds and registers a list; null (with *error set) when the entries are malformed.
    const CHwEnumList* ReadEnumList(int32_t listId, std::string_view text, int32_t valueType,
                                    std::string* error = nullptr);

    static std::string Unquote(std::string_view field);
    // Hexadecimal as a 32-bit unsigned C conversion reads it; false without any digit.
    static bool ParseHex(std::string_view text, int32_t* value);
    static bool ParseNumber(std::string_view text, int32_t* value);

    // Appended data (defined with the application, app/DataFileExtract.cpp):
    // writes item 1 to 8 of the application's data file to target. A gzip
    // item is one gzip member whose ISIZE bounds the output. -1 when the data
    // file, the record or the target cannot be opened or read; 0 when all
    // bytes were written; 1 when the source ended or a write failed early.
    int32_t ExtractFile(int32_t item, const std::string& target, bool gzip) const;
    // The same from a given data file and trailer.
    static int32_t ExtractItem(const std::string& dataFile, const CParamTail* tail, int32_t item,
                               const std::string& target, bool gzip);

private:
    enum EResult { kLineDone, kLineSkipped, kLineFatal };

    EResult ProcessLine(const std::string& line, int32_t lineNumber);
    EResult ReadDefinition(int32_t kind, int32_t id, int32_t parentId, std::string_view rest, int32_t lineNumber);
    void Report(bool fatal, int32_t lineNumber, const std::string& what) const;

    CHwDefinitions& m_Registry;
    std::string m_Name;
};
