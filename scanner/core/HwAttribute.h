// A typed data attribute whose values live in the data store.
#pragma once
#include <string>

#include "core/HwBaseDefinition.h"

class CHwAttribute : public CHwBaseDefinition {
public:
    CHwAttribute(CHwDefinitions& registry, int32_t id, int32_t parentId, bool indexFlag, int32_t dataType);

    // For example, an indexed attribute under a parent of depth 1 has depth 2, and an unindexed
    // one keeps depth 1.
    int32_t VGetIndexDepth() const override { return ParentDepth() + (m_IndexFlag ? 1 : 0); }
    int32_t VGetDataType() const override { return m_DataType; }
    bool VIsDataItem() const override { return true; }
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;
    int32_t VGetInstanceCount(const CHwRoot& store) const override;
    bool VSetString(CHwRoot& store, const CHwIndex* index, const std::string& text) const override;
    bool VNativeDataFromString(const std::string& text, CParameters& p) const override;

    // "int" 3, "string" 1, "float" 4, "date" 5, "hex" 2, "datetime" 9, else 0.
    static int32_t TypeFromName(const std::string& name);
    // The flag is stored as 0 or 1 from the constructor's bool.
    bool HasIndexFlag() const { return m_IndexFlag != 0; }

protected:
    // Lets subclasses change the type after construction; VSetString and VNativeDataFromString
    // read it at each call.
    void SetDataType(int32_t type) { m_DataType = type; }

private:
    uint8_t m_IndexFlag;
    int32_t m_DataType;
};
