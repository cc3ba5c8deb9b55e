// Record of a file met by the software scan; the base of the record family.
// Times are milliseconds since 1970-01-01 UTC (-1 not set) and become local
// time only when written.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/ExtraDataTypes.h"
#include "swscan/ffAttribBits.h"

class CBasicXmlWriter;
class CQSEDirSearchBasic;
class wxInputStream;
class wxOutputStream;

class CQSEFileBasic {
public:
    // Property keys.
    enum EProperty : uint32_t {
        kPropName = 0,
        kPropRealName = 1,
        kPropDescription = 2,
        kPropFirstVersionString = 3,  // 3 to 10
        kPropShortName = 20,
        kPropLinkTarget = 21,
    };
    static constexpr int32_t kVersionStringCount = 8;
    static constexpr int32_t kExtraDataCount = 11;
    static constexpr uint32_t kExeTypeList = 0xC00017;
    static constexpr uint32_t kArcTypeList = 0xC00018;
    static constexpr uint32_t kExeJavaClass = 39;

    explicit CQSEFileBasic(CQSEDirSearchBasic* search = nullptr);
    virtual ~CQSEFileBasic();
    CQSEFileBasic(const CQSEFileBasic&) = delete;
    CQSEFileBasic& operator=(const CQSEFileBasic&) = delete;

    virtual std::string GetName() const;
    virtual uint64_t GetSize() const;
    virtual uint32_t GetSignature() const;
    virtual std::string GetVerString(int32_t index) const;
    virtual int32_t GetExeType(uint32_t& type) const;
    virtual int32_t GetArcType(uint32_t& type) const;
    virtual void GetExtraDataTypes(CExtraDataTypes& types) const;
    virtual void VWriteXml(CBasicXmlWriter& writer) const;

    std::string GetShortName() const;
    bool HasSameShortName() const;
    std::string GetRealName() const { return GetProperty(kPropRealName); }
    std::string GetDescription() const { return GetProperty(kPropDescription); }
    std::string GetLinkTarget() const { return GetProperty(kPropLinkTarget); }
    int32_t GetPkgIndex() const { return m_PkgIndex; }
    void SetPkgIndex(int32_t index) { m_PkgIndex = index; }
    std::string GetExtension() const;
    std::string GetExtraDataText(int32_t item) const;
    bool CondensedAttributes(std::string& text) const;
    std::string BuildAttributeString() const;
    // Appends the record to the temporary record stream.
    void WriteTemp(wxOutputStream& out) const;

    const CffAttribFlags& GetAttributes() const { return m_FileAttr; }
    CffAttribFlags& Attributes() { return m_FileAttr; }
    int64_t GetModified() const { return m_Modified; }
    int64_t GetAccessed() const { return m_Accessed; }
    int64_t GetCreated() const { return m_Created; }
    void SetModified(int64_t time) { m_Modified = time; }
    void SetSize(uint64_t size) { m_Size = size; }

    std::string GetProperty(uint32_t key) const;
    void SetProperty(uint32_t key, const std::string& text) { m_Properties[key] = text; }
    bool HasProperty(uint32_t key) const { return m_Properties.count(key) != 0; }

    // "%Y-%m-%d %H:%M:%S" in local time; empty for -1, 0 or a time the
    // platform cannot convert.
    static std::string FormatLocalTime(int64_t millis);
    // The text of a value of an enumeration list of the definitions; empty when unknown.
    static std::string GetEnumCaption(uint32_t listId, uint32_t value);
    static const char* ExtraDataName(int32_t item);

protected:
    std::map<uint32_t, std::string> m_Properties;
    CffAttribFlags m_FileAttr;
    uint64_t m_Size = 0;
    int64_t m_Modified = -1;
    int64_t m_Accessed = -1;
    int64_t m_Created = -1;
    int32_t m_PkgIndex = -1;
};

// Strings of the temporary record stream: a length byte below 255, or 0xFF and a u32.
void WriteTempString(wxOutputStream& out, const std::string& text);
std::string ReadTempString(wxInputStream& in);
