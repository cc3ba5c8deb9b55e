#include <gtest/gtest.h>

#include <deque>

#include "core/ChildWatch.h"
#include "core/OSFindData.h"

namespace {

// A child on a fake clock: a script of drain answers and wait answers.
class CFakeWatch : public CChildWatch {
public:
    std::deque<bool> drains;                 // popped per VDrain; false when empty
    std::deque<EWait> waits;                 // popped per VWaitForExit; timeout when empty
    uint64_t now = 1000;
    uint64_t drainCost = 0;                  // ms each drain takes
    int waitsCalled = 0;

protected:
    bool VDrain() override {
        now += drainCost;
        if (drains.empty()) return false;
        bool d = drains.front();
        drains.pop_front();
        return d;
    }
    EWait VWaitForExit(uint32_t ms) override {
        ++waitsCalled;
        now += ms;
        if (waits.empty()) return kWaitTimeout;
        EWait w = waits.front();
        waits.pop_front();
        return w;
    }
    uint64_t VNowMs() override { return now; }
};

TEST(ChildWatch, EndsWhenTheChildEnds) {
    CFakeWatch w;
    w.drains = {true, true, false};
    w.waits = {CChildWatch::kWaitTimeout, CChildWatch::kWaitEnded};
    EXPECT_TRUE(w.Run(300000));
    EXPECT_EQ(w.waitsCalled, 2);
}

TEST(ChildWatch, SilentChildIsGivenUpAtTheLimit) {
    CFakeWatch w;  // never ends, never writes
    EXPECT_FALSE(w.Run(300000));
    EXPECT_EQ(w.waitsCalled, 300000 / 50);
}

TEST(ChildWatch, ChattyChildIsGivenUpAtTheLimitToo) {
    CFakeWatch w;
    w.drains = std::deque<bool>(100000, true);  // always has data
    w.drainCost = 10;
    EXPECT_FALSE(w.Run(300000));
    EXPECT_EQ(w.waitsCalled, 0);
}

TEST(ChildWatch, FailedWaitCountsAsTimedOut) {
    CFakeWatch w;
    w.waits = {CChildWatch::kWaitFailed};
    EXPECT_FALSE(w.Run(300000));
}

// The clock of a system without a 64-bit tick count: a 32-bit count widened.
class CWrappingClockWatch : public CFakeWatch {
public:
    uint32_t tick32 = 0;
    CTickWidener widener;

protected:
    EWait VWaitForExit(uint32_t ms) override {
        tick32 += ms;  // wraps like the system's count
        return CFakeWatch::VWaitForExit(ms);
    }
    uint64_t VNowMs() override { return widener.Widen(tick32); }
};

TEST(TickWidener, CountsOnAcrossWraps) {
    struct Case { uint32_t tick; uint64_t widened; };
    const Case cases[] = {
        {0xFFFFFF00u, 0xFFFFFF00ull}, {0xFFFFFFFFu, 0xFFFFFFFFull}, {0u, 0x100000000ull},
        {0x10u, 0x100000010ull}, {0x10u, 0x100000010ull}, {0xFFFFFFF0u, 0x1FFFFFFF0ull}, {3u, 0x200000003ull},
    };
    CTickWidener w;
    for (const Case& c : cases) EXPECT_EQ(w.Widen(c.tick), c.widened) << std::hex << c.tick;
}

TEST(ChildWatch, LimitHoldsAcrossTheTickCountWrap) {
    for (uint32_t start : {0xFFFFFF00u, 0xFFFFFFFFu, 0u, 0x80000000u}) {
        CWrappingClockWatch w;
        w.tick32 = start;
        EXPECT_FALSE(w.Run(1000)) << std::hex << start;
        EXPECT_EQ(w.waitsCalled, 1000 / 50) << std::hex << start;
    }
}

TEST(ExecCommandLine, SystemFolderAndQuoting) {
    const struct {
        const char* command;
        const char* args;
        const char* program;
        const char* line;
    } cases[] = {
        {"cmd.exe", "/c echo x", "C:\\Windows\\system32\\cmd.exe", "C:\\Windows\\system32\\cmd.exe /c echo x"},
        {"C:\\Program Files\\x.exe", "-a", "C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\" -a"},
        {"\\\\srv\\share\\t.exe", "", "\\\\srv\\share\\t.exe", "\\\\srv\\share\\t.exe "},
        {"/abs/tool", "x", "/abs/tool", "/abs/tool x"},
        {"\"C:\\Program Files\\x.exe\"", "-a", "C:\\Program Files\\x.exe", "\"C:\\Program Files\\x.exe\" -a"},
        {"sub dir\\t.exe", "", "C:\\Windows\\system32\\sub dir\\t.exe", "\"C:\\Windows\\system32\\sub dir\\t.exe\" "},
    };
    for (const auto& c : cases) {
        std::string program, line;
        BuildExecCommandLine(c.command, c.args, "C:\\Windows\\system32", program, line);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(line, c.line);
    }
    EXPECT_FALSE(IsAbsoluteCommand("cmd.exe"));
    EXPECT_FALSE(IsAbsoluteCommand("1:x"));
    EXPECT_TRUE(IsAbsoluteCommand("d:tool.exe"));
}

TEST(ExecCommandOutput, FirstLineOrAllTrimmed) {
    EXPECT_EQ(ShapeCommandOutput("abc\r\ndef\r\n", false), "abc");
    EXPECT_EQ(ShapeCommandOutput("  abc\r\ndef\r\n\r\n", true), "abc\r\ndef");
    EXPECT_EQ(ShapeCommandOutput(" \t abc  ", false), "abc");
    EXPECT_EQ(ShapeCommandOutput("\r\nsecond", false), "");
    EXPECT_EQ(ShapeCommandOutput("", true), "");
}

TEST(OSFindData, AttributeMappingAndSkipMask) {
    EXPECT_EQ(OwnFlagsFromWin32(0x1 | 0x20, false), 0x21u);
    EXPECT_EQ(OwnFlagsFromWin32(0x800 | 0x4000 | 0x80 | 0x400, false), 0x40u | 0x400u);
    EXPECT_EQ(OwnFlagsFromWin32(0x400 | 0x10, true), 0x110u);
    EXPECT_EQ(SkipMaskFromAllowed(0), 0x1Eu);
    EXPECT_EQ(SkipMaskFromAllowed(-1), 0u);
    EXPECT_EQ(SkipMaskFromAllowed(kOSFileDirectory | kOSFileReadOnly), 0x0Eu);
    for (uint32_t e : {18u, 5u, 21u}) EXPECT_EQ(MapFindError(e), kOSFindNoMore);
    EXPECT_EQ(MapFindError(3), 3);
}

TEST(OSFindData, FileTimesRoundTrip) {
    EXPECT_EQ(FileTimeToMilliseconds(0), 0);
    EXPECT_EQ(FileTimeToMilliseconds(116444736000000000ULL), 0 * 1000);  // 1970-01-01 itself
    EXPECT_EQ(FileTimeToMilliseconds(116444736000000000ULL + 10000ULL * 1500), 1500);
    const int64_t ms = 1700000000123LL;
    EXPECT_EQ(FileTimeToMilliseconds(MillisecondsToFileTime(ms)), ms);
    EXPECT_EQ(MillisecondsToFileTime(0), 0u);
    EXPECT_EQ(DirectoryOfPattern("C:\\dir\\*.txt"), "C:\\dir\\");
    EXPECT_EQ(DirectoryOfPattern("*.txt"), "");
}

}  // namespace
