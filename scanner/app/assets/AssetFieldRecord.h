// The settings of one asset field as the configuration document gives them.
// The configuration keeps these records in document order and writes them
// back; the asset field objects that evaluate them are built from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/AssetExtractFlags.h"
#include "core/AssetStates.h"
#include "core/AssetWMIFlags.h"

class CTypedElementWriter;

class CAssetFieldRecord {
public:
    enum EKind : uint32_t {
        kSequence = 6, kEnvironment = 11, kFileExtract = 16, kRegistry = 17, kOSScan = 18, kCombined = 19, kWMI = 22,
    };
    static constexpr int32_t kTemplateIds = 5;
    static constexpr int32_t kUnixPlaces = 10;

    // The element name of a kind; null for a kind the document cannot hold.
    static const char* ElementName(uint32_t kind);

    // Clears every field, so nothing of one record reaches the next.
    void Reset();
    void WriteConfig(CTypedElementWriter& writer) const;
    // The caption's text id (asset texts of the string repository): -1 when
    // the caption is empty or only repeats the definition's own caption.
    int32_t CaptionId() const;

    uint32_t m_Kind = 0;
    std::string m_Caption;
    CAssetStates m_States;
    uint16_t m_MaxWidth = 0;
    CAssetExtractFlags m_ExtractFlags;
    uint8_t m_ReplaceChar = 0;
    uint8_t m_Skip = 0;
    std::string m_ExtractDefault;
    int32_t m_StdId = 0;
    std::vector<int32_t> m_HwIds;  // sequence and operating-system kinds
    uint8_t m_MinLength = 0;
    std::string m_Ignore;
    std::string m_Parameter;
    std::string m_Template;
    int32_t m_TemplateIds[kTemplateIds] = {};
    int32_t m_TemplateIdCount = 0;
    std::string m_FileName;
    std::string m_SearchText;
    uint8_t m_UnixPlaces[kUnixPlaces] = {};
    int32_t m_UnixCount = 0;
    std::string m_WmiQuery;
    std::string m_WmiNamespace;
    std::string m_WmiPropertySeparator;
    std::string m_WmiInstanceSeparator;
    int32_t m_WmiTimeOut = 0;
    CAssetWMIFlags m_WmiFlags;
    std::vector<std::string> m_WmiProperties;
};
