// One configured asset field: where its value comes from, how the value is
// cut and cleaned, and the definition id it is stored under.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/assets/AssetFieldRecord.h"

class CHwRoot;

class CQSEAssetObject {
public:
    explicit CQSEAssetObject(const CAssetFieldRecord& record)
        : m_Record(record), m_CaptionId(record.CaptionId()) {}
    virtual ~CQSEAssetObject() = default;

    virtual int32_t GetSelectedHwId() const { return -1; }
    virtual std::string GetValue() const { return std::string(); }
    virtual std::string GetDerivedValue(const CHwRoot& store) const;
    virtual uint32_t GetKind() const { return m_Record.m_Kind; }

    // Values are cut to what the data store keeps, so no source can overflow it.
    void StoreValue(CHwRoot* store, const std::string& value) const;
    std::string ApplyExtraction(const std::string& raw) const;

    int32_t GetCaptionId() const { return m_CaptionId; }

protected:
    const CAssetFieldRecord& m_Record;
    int32_t m_CaptionId;
};

bool IsDirectAssetKind(uint32_t kind);
bool IsDerivedAssetKind(uint32_t kind);
// The first stored value of id, in store order, whose text is not empty.
std::string GetFirstNonEmptyValue(int32_t id, const CHwRoot& store);
// The field object for a record; null for a kind that is never evaluated.
std::unique_ptr<CQSEAssetObject> CreateAssetObject(const CAssetFieldRecord& record);
