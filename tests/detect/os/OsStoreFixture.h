// A data store over the real definitions file.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

// Each test gets its own empty m_Store, while the definitions go into the global g_HwDefinitions
// once, on the first SetUp that finds them empty, and later tests reuse them.
class OsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed read is a fatal assertion, so the test body does not run without definitions.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    // Has asks GetValue for the value with no instance index; the parameters it fills are
    // discarded.
    bool Has(int32_t id) const {
        CParameters p;
        return m_Store.GetValue(id, nullptr, p);
    }
    bool Has(int32_t id, int32_t n) const {
        CParameters p;
        const CHwIndex index = CHwIndex::Single(n);
        return m_Store.GetValue(id, &index, p);
    }
    std::string Text(int32_t id) const { return m_Store.GetValueText(id, nullptr); }
    std::string Text(int32_t id, int32_t n) const {
        const CHwIndex index = CHwIndex::Single(n);
        return m_Store.GetValueText(id, &index);
    }

    CHwRoot m_Store;
};
