// One typed value of the data model with its text form.
#pragma once
#include <cstdint>
#include <string>

class CParameters {
public:
    enum EType : int32_t {
        kNone = 0,
        kString = 1,
        kHex = 2,
        kInt = 3,
        kFloat = 4,
        kDate = 5,
        kEnum = 6,
        kEnumTextId = 7,
        kBitmap = 8,
        kDateTime = 9,
    };
    static constexpr int64_t kNoDate = -1;

    explicit CParameters(int32_t type = kNone) : m_Type(type) {}
    virtual ~CParameters() = default;
    CParameters(const CParameters&) = default;
    CParameters& operator=(const CParameters&) = default;

    int32_t GetType() const { return m_Type; }
    void SetType(int32_t type) { m_Type = type; }

    void SetString(const std::string& text);
    void SetHex(int64_t value);
    void SetInt(int64_t value);
    void SetFloat(double value);
    void SetDate(int64_t ms);
    void SetDateTime(int64_t ms);
    void SetEnum(int32_t value, const std::string& text);
    void SetEnumTextId(int32_t value, int32_t textId);
    void SetBitmap(int64_t bits, const std::string& text);
    // Decoder conversions: type 6 or 7 from the integer field; type 8 from it.
    void SetEnumFromInt(int32_t type);
    void SetBitmapFromInt();

    int64_t GetInt64() const;
    int32_t GetInt() const;
    double GetFloat() const;
    int32_t GetEnum() const;
    int64_t GetBitmap() const;
    int64_t GetDate() const;  // ms since 1970 UTC, -1 for none

    const std::string& GetText() const { return m_Text; }
    int64_t GetInteger() const { return m_Integer; }

    std::string ToString() const;

    // The leading decimal integer of a text as a 32-bit C conversion gives it.
    static int32_t LeadingInt(const std::string& text);
    // "%Y-%m-%d" in local time to ms, -1 when the text is no such date.
    static int64_t ParseLocalDate(const std::string& text);
    // ms in local time by a strftime format; empty when it cannot be shown.
    static std::string FormatLocal(int64_t ms, const char* format);

private:
    int32_t m_Type;
    std::string m_Text;
    int32_t m_EnumValue = 0;
    int64_t m_Bits = 0;
    int64_t m_Integer = 0;
    double m_Float = 0.0;
    int64_t m_Date = kNoDate;
};
