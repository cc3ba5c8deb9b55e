// A Windows detector test's store, fake host and debug log, over the
// shipped definitions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"

class CWinDetectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // g_HwDefinitions is shared by the whole process, so the definitions are read only by the
        // first test that finds it empty.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        // The debug level is set before logging starts so the steps' debug lines reach the buffer;
        // TearDown stops logging before turning the level off.
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    // The default of -1 reads the value with no index; any other instance reads through a
    // single-instance index.
    std::string Text(int32_t id, int32_t instance = -1) const {
        if (instance < 0) return m_Store.GetValueText(id, nullptr);
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
    CScanLogger* m_Logger = nullptr;
};
