// Writes the typed XML form of the configuration document: every element
// carries "type"; enumerations and flag sets also "value" and "enumlist".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Credentials.h"

class CBasicXmlWriter;
class CBitSet;
class CHwDefinitions;

class CTypedElementWriter {
public:
    // Type codes, as enumeration list 0xC00117 names them.
    enum EType : int32_t { kShell = 0, kString = 1, kInt32 = 2, kInt64 = 3, kEnum = 4, kSet = 5, kBinary = 6 };
    static constexpr int32_t kYesNoList = 0xC00001;

    // Names of enumeration values and set bits come from definitions.
    explicit CTypedElementWriter(const CHwDefinitions* definitions = nullptr);
    // Writes the elements through an XML writer (the scan file's copy)
    // instead of collecting the text; the target is not owned.
    CTypedElementWriter(const CHwDefinitions* definitions, CBasicXmlWriter* target);

    void StartTypedElement(const std::string& name, EType type);
    void EndElement();

    // mask: how a string is read for logins once they are masked.
    using MaskFn = std::string (*)(const std::string& text);
    void WriteString(const std::string& name, const std::string& text, MaskFn mask = MaskCredentialsInText);
    // Every string from now on without the "user:password@" of a URL or
    // share and without the run's delivery logins (a copy for others, read
    // back there: a password inside other data stays as it is).
    void MaskCredentialsInStrings() { m_MaskCredentials = true; }
    void WriteInt32(const std::string& name, int32_t value);
    void WriteInt64(const std::string& name, int64_t value);
    void WriteEnum(const std::string& name, int32_t listId, int32_t value);
    void WriteSet(const std::string& name, int32_t listId, const CBitSet& set);

    // The document written so far (UTF-8); empty when writing to a target.
    const std::string& GetText() const { return m_Text; }

    static const char* TypeName(EType type);

private:
    struct OpenElement {
        std::string name;
        bool hasChildren = false;
    };
    void BeginChildLine();
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    void WriteLeaf(const std::string& name, EType type, const Attributes& extra, const std::string& text);
    std::string EnumValueName(int32_t listId, int32_t value) const;
    std::string SetBitNames(int32_t listId, const CBitSet& set) const;

    const CHwDefinitions* m_Definitions;
    CBasicXmlWriter* m_Target = nullptr;
    std::vector<OpenElement> m_Open;
    std::string m_Text;
    bool m_MaskCredentials = false;
};
