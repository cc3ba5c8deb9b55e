#include <gtest/gtest.h>

#include <thread>

#include "core/Credentials.h"
#include "core/MessageText.h"
#include "core/ScanLogger.h"
#include "support/TestSupport.h"

namespace {

// Replaces every "[YYYY-MM-DD HH:MM:SS] " by "<T>".
std::string StripStamps(const std::string& s) {
    const std::string shape = "[dddd-dd-dd dd:dd:dd] ";
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool match = i + shape.size() <= s.size();
        for (size_t k = 0; match && k < shape.size(); ++k)
            match = shape[k] == 'd' ? isdigit(static_cast<unsigned char>(s[i + k])) != 0 : s[i + k] == shape[k];
        if (match) {
            out += "<T>";
            i += shape.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string Catalogue(const char* id) {
    std::string s = id;
    if (s == "msg_scn_hwtest_failed") return " - failed";
    if (s == "msg_hwd_GetMouse") return "Get Mouse";
    if (s == "msg_fmt") return "value %d";
    return s;
}

class ScanLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageTextProvider(Catalogue);
        SetLogLevel(kScanLogOff);
        wxLog::SetLogLevel(10000);
        m_Console = tmpfile();
        m_Logger = StartLogging(true, m_Console);
    }
    void TearDown() override {
        StopLogging();
        fclose(m_Console);
        SetMessageTextProvider(nullptr);
        SetLogLevel(kScanLogOff);
        wxLog::SetLogLevel(10000);
    }
    std::string Console() {
        fflush(m_Console);
        rewind(m_Console);
        std::string s;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, m_Console)) > 0) s.append(buf, n);
        return s;
    }
    // The buffered log with the time stamps taken out.
    std::string Log() { return StripStamps(m_Logger->BufferedText()); }
    FILE* m_Console = nullptr;
    CScanLogger* m_Logger = nullptr;
};

// Lines are formatted in one pass when short; longer ones whole all the same.
TEST(FormatText, LinesOfEveryLengthComeOutWhole) {
    for (size_t length : {0u, 1u, 510u, 511u, 512u, 513u, 5000u}) {
        const std::string text(length, 'x');
        EXPECT_EQ(Format("%s", text.c_str()), text) << length;
        EXPECT_EQ(Format("<%s|%d>", text.c_str(), 42), "<" + text + "|42>") << length;
    }
}

TEST_F(ScanLoggerTest, LinesCarryStampsLevelsAndCrLf) {
    LogMsg("msg_fmt", 7);
    LogMsgError("msg_fmt", 1);
    LogMsgWarning("msg_fmt", 2);
    EXPECT_EQ(Log(),
              "<T>Logging started\r\n<T>value 7\r\n<T>Error: value 1\r\n<T>Warning: value 2\r\n");
    // The console has no time stamps and no file-only line.
    EXPECT_EQ(Console(), "value 7\r\nError: value 1\r\nWarning: value 2\r\n");
    EXPECT_TRUE(LogHasErrors());
}

TEST_F(ScanLoggerTest, OpenLineEndsWithFailedMark) {
    LogMsgOpenLine("msg_hwd_GetMouse");
    LogHwTestResult(false, "msg_hwd_GetMouse");
    LogMsgOpenLine("msg_hwd_GetMouse");
    LogHwTestResult(true, "msg_hwd_GetMouse");
    EXPECT_EQ(Log(), "<T>Logging started\r\n<T>Get Mouse - failed\r\n<T>Get Mouse\r\n");
}

TEST_F(ScanLoggerTest, DebugLineInsideOpenLineSplitsIt) {
    SetLogLevel(kScanLogDebug);
    LogMsgOpenLine("msg_hwd_GetMouse");
    LogDebug("%s: probing", "CTest::Run");
    LogHwTestResult(false, "msg_hwd_GetMouse");
    EXPECT_EQ(Log(),
              "<T>Logging started\r\n<T>Get Mouse\r\n<T>Debug: CTest::Run: probing\r\n"
              "Get Mouse - failed\r\n");
}

TEST_F(ScanLoggerTest, DebugAndTraceFollowTheScanLogLevel) {
    LogDebug("d%d", 1);
    LogTrace("t%d", 1);
    SetLogLevel(kScanLogDebug);
    LogDebug("d%d", 2);
    LogTrace("t%d", 2);
    SetLogLevel(kScanLogTrace);
    LogTrace("t%d", 3);
    EXPECT_EQ(Log(), "<T>Logging started\r\n<T>Debug: d2\r\n<T>Trace: t3\r\n");
}

TEST_F(ScanLoggerTest, BufferedLinesMoveIntoTheLogFile) {
    tmtest::TempDir dir;
    LogMsg("before");
    ASSERT_TRUE(CreateLogFile(dir.File("scan.log")));
    LogMsg("after");
    std::string text = tmtest::ReadFileText(dir.File("scan.log"));
    std::string plain = StripStamps(text);
    EXPECT_EQ(plain, "<T>Logging started\r\n<T>before\r\n<T>Log file created: " + dir.File("scan.log") +
                         "\r\n<T>after\r\n");
    std::string copied;
    EXPECT_EQ(CopyLogToSink([&](const void* p, size_t n) {
                  copied.append(static_cast<const char*>(p), n);
                  return true;
              }),
              0);
    EXPECT_EQ(copied, text);
}

TEST_F(ScanLoggerTest, FailedLogFileDropsBufferAndWarns) {
    LogMsg("before");
    EXPECT_FALSE(CreateLogFile("/nonexistent-folder/x/scan.log"));
    EXPECT_NE(Console().find("Warning: Log file creation failed: /nonexistent-folder/x/scan.log"),
              std::string::npos);
    EXPECT_EQ(m_Logger->BufferedText(), "");
}

// A log file on a share named with its user and password: never the password.
TEST_F(ScanLoggerTest, LogFileOnAShareIsNamedWithoutItsPassword) {
    EXPECT_FALSE(CreateLogFile("//scan:s3cret@nonexistent-host/share/scan.log"));
    EXPECT_NE(Console().find("Warning: Log file creation failed: //***:***@nonexistent-host/share/scan.log"),
              std::string::npos)
        << Console();
    EXPECT_EQ(Console().find("s3cret"), std::string::npos) << Console();
}

// Every line passes one sink: console, log and status alike lose the
// login of any destination and every login the run remembered.
TEST_F(ScanLoggerTest, EveryLineLosesTheLogins) {
    std::vector<std::string> statuses;
    m_Logger->SetStatusSink([&](const std::string& s) { statuses.push_back(s); });
    SetLogLevel(kScanLogDebug);
    CCredentialSecrets::Remember("cfg", "Pass Word9");
    LogMsg("Checking the age of scan file http://user:Sec#ret@host/name.xsf");
    LogDebug("%s: login %s", "X", "cfg:Pass Word9");
    LogWarning("with Pass Word9");
    m_Logger->SetStatusSink(nullptr);
    CCredentialSecrets::ForgetAll();
    for (const std::string& text : {Console(), Log(), statuses[0] + statuses[1]}) {
        EXPECT_EQ(text.find("Sec#ret"), std::string::npos) << text;
        EXPECT_EQ(text.find("Pass Word9"), std::string::npos) << text;
    }
    EXPECT_NE(Log().find("<T>Checking the age of scan file http://***:***@host/name.xsf\r\n"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("<T>Debug: X: login ***:***\r\n"), std::string::npos) << Log();
}

// Lines buffered before the run knew a login are masked when the log file is made.
TEST_F(ScanLoggerTest, BufferedLinesLoseLoginsLearntLater) {
    LogMsg("given -o:ftp://u:pass word@h/x");
    CCredentialSecrets::Remember("u", "pass word");
    tmtest::TempDir dir;
    ASSERT_TRUE(CreateLogFile(dir.File("scan.log")));
    StopLogging();
    m_Logger = StartLogging(true, m_Console);
    CCredentialSecrets::ForgetAll();
    const std::string log = tmtest::ReadFileText(dir.File("scan.log"));
    EXPECT_EQ(log.find("pass word"), std::string::npos) << log;
    EXPECT_NE(log.find("-o:ftp://***:***@h/x"), std::string::npos) << log;
}

// With the output switched off (the walk at the default level), message
// lines reach the console only; warnings and errors are still kept.
TEST_F(ScanLoggerTest, OutputOffKeepsWarningsAndErrorsOnly) {
    EnableLogOutput(false);
    LogMsg("folder");
    LogMsgError("oops");
    LogWarning("%s", "odd");
    EnableLogOutput(true);
    EXPECT_TRUE(LogHasErrors());
    EXPECT_EQ(Log(), "<T>Logging started\r\n<T>Error: oops\r\n<T>Warning: odd\r\n");
    EXPECT_EQ(Console(), "folder\r\nError: oops\r\nWarning: odd\r\n");
}

TEST_F(ScanLoggerTest, ConsoleOnlyAndFileOnly) {
    LogConsoleOnly(" ");
    LogFileOnly("file %s", "only");
    EXPECT_EQ(Log(), "<T>Logging started\r\n<T>file only\r\n");
    EXPECT_EQ(Console(), " \r\n");
}

TEST_F(ScanLoggerTest, StatusSinkGetsLinesAboveDebugWithoutLevelWord) {
    std::vector<std::string> statuses;
    m_Logger->SetStatusSink([&](const std::string& s) { statuses.push_back(s); });
    SetLogLevel(kScanLogDebug);
    LogMsgError("bad");
    LogDebug("quiet");
    LogMsg("fine");
    m_Logger->SetStatusSink(nullptr);
    EXPECT_EQ(statuses, (std::vector<std::string>{"bad", "fine"}));
}

TEST_F(ScanLoggerTest, LinesFromOtherThreadsAreWrittenAtOnce) {
    std::thread t([] { LogMsg("from worker"); });
    t.join();
    EXPECT_NE(Log().find("<T>from worker\r\n"), std::string::npos);
}

TEST(ScanLoggerNoTarget, FunctionsDoNothingWithoutLogger) {
    LogMsg("nothing");
    LogHwTestResult(false, "x");
    EXPECT_FALSE(LogHasErrors());
    EXPECT_FALSE(CreateLogFile("/tmp/never.log"));
}

}  // namespace
