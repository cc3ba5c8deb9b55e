#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/init.h>

#include "app/run/ScannerApp.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

// An application object outside wxEntry, with logging to a scratch console.
class ScannerAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_App = new CScannerApp();
        wxApp::SetInstance(m_App);
        m_Console = tmpfile();
        StartLogging(true, m_Console);
    }
    void TearDown() override {
        StopLogging();
        fclose(m_Console);
        wxApp::SetInstance(nullptr);
        delete m_App;
    }
    std::string MakeFile(const std::string& name) {
        std::string path = m_Dir.File(name);
        tmtest::WriteFileText(path, "x");
        return path;
    }
    tmtest::TempDir m_Dir;
    CScannerApp* m_App = nullptr;
    FILE* m_Console = nullptr;
};

TEST_F(ScannerAppTest, DeleteListRemovesOnlyRegisteredFiles) {
    std::string a = MakeFile("a.tmp"), b = MakeFile("b.tmp"), c = MakeFile("c.tmp");
    m_App->AddFileNameToDeleteList(a, -1);
    m_App->AddFileNameToDeleteList(b, -1);
    m_App->RemoveFileNameFromDeleteList(a, true);
    m_App->RemoveFileNameFromDeleteList(b, false);
    m_App->RemoveFileNameFromDeleteList(c, true);  // never registered
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_TRUE(std::filesystem::exists(c));
    EXPECT_FALSE(m_App->IsInDeleteList(a));
    EXPECT_FALSE(m_App->IsInDeleteList(b));
}

TEST_F(ScannerAppTest, TempFilesGetPrefixAndAreFresh) {
    std::string one = m_App->CreateTempFile("sct", false);
    std::string two = m_App->CreateTempFile("sct", false);
    ASSERT_FALSE(one.empty());
    EXPECT_NE(one, two);
    EXPECT_EQ(std::filesystem::path(one).filename().string().rfind("sct", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(one));
    std::filesystem::remove(one);
    std::filesystem::remove(two);
}

TEST_F(ScannerAppTest, ExitDeletesLeftoverTempFiles) {
    std::string left = MakeFile("left.tmp");
    m_App->AddFileNameToDeleteList(left, -1);
    m_App->OnExit();
    EXPECT_FALSE(std::filesystem::exists(left));
    StartLogging(true, m_Console);  // OnExit stopped it; TearDown stops it again
}

// The interrupt must not run the clean-up on its own thread: it waits for the
// main thread's exit and returns once that is done.
TEST_F(ScannerAppTest, InterruptWaitsForMainThreadExit) {
    std::string left = MakeFile("busy.tmp");
    m_App->AddFileNameToDeleteList(left, -1);
    std::atomic<bool> handlerDone{false};
    std::thread handler([&] {
        m_App->OnInterrupt(2);
        handlerDone = true;
    });
    while (!m_App->IsInterrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(handlerDone.load());
    EXPECT_TRUE(std::filesystem::exists(left));  // the main thread still owns it
    EXPECT_TRUE(LogHasErrors());
    m_App->OnExit();
    handler.join();
    EXPECT_TRUE(handlerDone.load());
    EXPECT_FALSE(std::filesystem::exists(left));
    StartLogging(true, m_Console);
}

}  // namespace
