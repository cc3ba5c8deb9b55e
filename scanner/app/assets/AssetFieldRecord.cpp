/*
 * Describes one configured asset field and writes it as typed configuration elements: the shared
 * settings first, then those of its kind. The caption is written only when it differs from the
 * standard text, and only then is it registered in the string repository's asset-text range.
 * ElementName gives the outer element for each kind and null for any other.
 */
#include "app/assets/AssetFieldRecord.h"

#include "app/config/TypedElementWriter.h"
#include "core/HwDefinitions.h"
#include "core/StringRepository.h"

const char* CAssetFieldRecord::ElementName(uint32_t kind) {
    switch (kind) {
    case kSequence: return "cfgAssetSequence";
    case kEnvironment: return "cfgAssetEnvironment";
    case kFileExtract: return "cfgAssetFileExtract";
    case kRegistry: return "cfgAssetRegistry";
    case kOSScan: return "cfgAssetOSScan";
    case kCombined: return "cfgAssetCombined";
    case kWMI: return "cfgAssetWMIExtract";
    default: return nullptr;
    }
}

void CAssetFieldRecord::Reset() {
    // The kind survives the reset; every other field returns to its default.
    uint32_t kind = m_Kind;
    *this = CAssetFieldRecord();
    m_Kind = kind;
}

int32_t CAssetFieldRecord::CaptionId() const {
    CStringRepository& strings = g_HwDefinitions.Strings();
    // kNoText means there is no custom caption: the text is empty or equals the standard text for
    // m_StdId.
    if (m_Caption.empty() || m_Caption == strings.GetString(m_StdId)) return CStringRepository::kNoText;
    return strings.AddString(CStringRepository::kRangeAssetTexts, m_Caption);
}

void CAssetFieldRecord::WriteConfig(CTypedElementWriter& writer) const {
    const int32_t caption = CaptionId();
    // The caption is written as the text looked up from the id just obtained.
    if (caption != CStringRepository::kNoText)
        writer.WriteString("cfgAssetFieldCaption", g_HwDefinitions.Strings().GetString(caption));
    writer.WriteSet("cfgAssetFieldState", CAssetStates::kBitNamesList, m_States);
    writer.WriteInt32("cfgAssetFieldMaxWidth", m_MaxWidth);
    writer.WriteSet("cfgAssetFieldExtractFlag", CAssetExtractFlags::kBitNamesList, m_ExtractFlags);
    writer.WriteString("cfgAssetFieldExtractReplaceChar",
                       m_ReplaceChar ? std::string(1, static_cast<char>(m_ReplaceChar)) : std::string());
    writer.WriteInt32("cfgAssetFieldExtractSkip", m_Skip);
    writer.WriteString("cfgAssetFieldExtractDefault", m_ExtractDefault);
    writer.WriteInt32("cfgAssetFieldStdId", m_StdId);

    // Wraps m_HwIds in a shell element with one integer element per id; the sequence and OS-scan
    // kinds use it.
    auto writeIdList = [&](const char* shell, const char* item) {
        writer.StartTypedElement(shell, CTypedElementWriter::kShell);
        for (int32_t id : m_HwIds) writer.WriteInt32(item, id);
        writer.EndElement();
    };
    switch (m_Kind) {
    case kSequence:
        writer.WriteInt32("cfgAssetFieldSequenceMinLen", m_MinLength);
        writer.WriteString("cfgAssetFieldSequenceIgnore", m_Ignore);
        writeIdList("cfgAssetFieldSequenceHwIds", "cfgAssetFieldSequenceHwId");
        break;
    case kEnvironment:
    // Environment and registry fields share the single parameter element.
    case kRegistry:
        writer.WriteString("cfgAssetFieldParameter", m_Parameter);
        break;
    case kFileExtract:
        writer.WriteString("cfgAssetFieldFileExtrFileName", m_FileName);
        writer.WriteString("cfgAssetFieldFileExtrSearch", m_SearchText);
        break;
    case kOSScan:
        writeIdList("cfgAssetFieldOSScanHwIds", "cfgAssetFieldOSScanHwId");
        writer.StartTypedElement("cfgAssetFieldOSScanUnixList", CTypedElementWriter::kShell);
        // Place 0 is skipped, so kUnixPlaces - 1 items are written.
        for (int32_t place = 1; place < kUnixPlaces; ++place)
            writer.WriteInt32("cfgAssetFieldOSScanUnixItem", m_UnixPlaces[place]);
        writer.EndElement();
        break;
    case kCombined:
        writer.WriteString("cfgAssetFieldCombinationSubst", m_Template);
        writer.StartTypedElement("cfgAssetFieldCombinationHwIds", CTypedElementWriter::kShell);
        // Every template id is written in order; these are the ids the %1 onward placeholders of
        // the template refer to.
        for (int32_t id : m_TemplateIds) writer.WriteInt32("cfgAssetFieldCombinationHwId", id);
        writer.EndElement();
        break;
    case kWMI:
        writer.WriteString("cfgAssetFieldWMIQuery", m_WmiQuery);
        writer.WriteString("cfgAssetFieldWMIObjPath", m_WmiNamespace);
        writer.WriteString("cfgAssetFieldWMIPropertySeparator", m_WmiPropertySeparator);
        writer.WriteString("cfgAssetFieldWMIInstanceSeparator", m_WmiInstanceSeparator);
        writer.StartTypedElement("cfgAssetFieldWMIProperties", CTypedElementWriter::kShell);
        for (const std::string& property : m_WmiProperties) writer.WriteString("cfgAssetFieldWMIProperty", property);
        writer.EndElement();
        writer.WriteInt32("cfgAssetFieldWMITimeOut", m_WmiTimeOut);
        writer.WriteSet("cfgAssetFieldWMIFlags", CAssetWMIFlags::kBitNamesList, m_WmiFlags);
        break;
    // Any other kind writes only the shared settings.
    default:
        break;
    }
}
