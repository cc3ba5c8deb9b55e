// A data store over the real definitions file, for tests that read back what a step stored.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    std::string Text(int32_t id, std::initializer_list<int32_t> levels = {}) const {
        if (levels.size() == 0) return m_Store.GetValueText(id, nullptr);
        CHwIndex index(static_cast<int32_t>(levels.size()));
        int32_t level = 1;
        for (int32_t n : levels) index.SetAt(level++, n);
        return m_Store.GetValueText(id, &index);
    }
    CHwRoot m_Store;
};
