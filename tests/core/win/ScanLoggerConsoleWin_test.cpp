#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ScanLogger.h"

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The echo goes to the stream's handle as the logger composed it: a text-mode
// stream (standard output redirected to a file, say) must not make each CR LF
// a CR CR LF, and what other writers left in the stream's buffer comes first.
TEST(ScanLoggerConsoleWin, EchoReachesATextModeStreamAsComposed) {
    const std::string path = testing::TempDir() + "tm-echo-text-mode.txt";
    FILE* console = fopen(path.c_str(), "w");
    ASSERT_NE(console, nullptr);
    SetLogLevel(kScanLogOff);
    wxLog::SetLogLevel(10000);
    StartLogging(true, console);
    fputs("before\n", console);
    LogMessage("value %d", 7);
    LogWarning("careful");
    fputs("after\n", console);
    StopLogging();
    fclose(console);
    EXPECT_EQ(ReadBytes(path), "before\r\nvalue 7\r\nWarning: careful\r\nafter\r\n");
    std::remove(path.c_str());
}

}  // namespace
