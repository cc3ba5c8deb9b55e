// A data store over the real definitions file, and index helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

// Each test gets a fresh store, but the definitions are global and loaded only once, on the first
// SetUp that finds them empty. Text reads a value's text at no index, one index or two. Has asks
// the store whether a value exists at a two-level index.
class NetworkStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    static CHwIndex At(int32_t a) { return CHwIndex::Single(a); }
    // Builds a two-level index whose levels are set at positions 1 and 2, e.g. card 0, item 3.
    static CHwIndex At(int32_t a, int32_t b) {
        CHwIndex index(2);
        index.SetAt(1, a);
        index.SetAt(2, b);
        return index;
    }
    std::string Text(int32_t id) const { return m_Store.GetValueText(id, nullptr); }
    std::string Text(int32_t id, int32_t a) const {
        const CHwIndex index = At(a);
        return m_Store.GetValueText(id, &index);
    }
    std::string Text(int32_t id, int32_t a, int32_t b) const {
        const CHwIndex index = At(a, b);
        return m_Store.GetValueText(id, &index);
    }
    bool Has(int32_t id, int32_t a, int32_t b) const {
        CParameters p;
        const CHwIndex index = At(a, b);
        return m_Store.GetValue(id, &index, p);
    }

    CHwRoot m_Store;
};
